// SPDX-License-Identifier: Apache-2.0
// The Windows library's load and unload notification. The module has no
// global set-up or tear-down: every piece of state lives in the jobs, so
// attaching to or detaching from a process or thread has nothing to do.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
