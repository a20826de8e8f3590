// SPDX-License-Identifier: Apache-2.0
// The system heap under MemAlloc and MemFree. On Windows the module's
// memory is the global heap, asked for zero-filled; elsewhere it comes
// from the C library, where calloc zero-fills.
#include "platform/system_heap.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace corvane {

#ifdef _WIN32

void* SystemHeapAllocZeroed(size_t size) {
  // GMEM_FIXED: the handle is the block's address.
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void SystemHeapRelease(void* block) {
  if (block != nullptr) GlobalFree(block);
}

#else

void* SystemHeapAllocZeroed(size_t size) {
  return std::calloc(1, size);
}

void SystemHeapRelease(void* block) {
  std::free(block);
}

#endif

}  // namespace corvane
