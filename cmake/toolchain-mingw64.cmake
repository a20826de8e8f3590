# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64-posix). Tests run under wine64, which
# scripts/platforms.sh points at a temporary prefix:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVANE_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVANE_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANE_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANE_CROSS_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 package installs the loader outside the search path.
# Without wine's preloader (Debian ships none) a randomised address space
# now and then already holds the address wine needs for the system's
# shared page, and the program fails to start ("failed to map the shared
# user data"); setarch -R runs it with address randomisation off.
find_program(CORVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(CORVANE_SETARCH NAMES setarch NO_CMAKE_FIND_ROOT_PATH)
if(CORVANE_WINE64 AND CORVANE_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_SETARCH} -R ${CORVANE_WINE64})
elseif(CORVANE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_WINE64})
endif()
