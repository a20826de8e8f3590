# SPDX-License-Identifier: Apache-2.0
# What differs between the targets the module is built for: Linux on
# x86-64 (the native build), 64-bit ARM Linux and 64-bit Windows (cross
# builds, see the toolchain files beside this one and scripts/platforms.sh).

# A cross build is of the module and its tests. The host library and the
# programs built on it, with their tests, are built natively.
if(CMAKE_CROSSCOMPILING)
  set(corvane_host_programs_default OFF)
else()
  set(corvane_host_programs_default ON)
endif()
option(CORVANE_HOST_PROGRAMS "Build the host library and the programs on it, with their tests"
  ${corvane_host_programs_default})

# Windows: the libraries and programs carry their own copy of the C++ and
# GCC runtimes, so that a shipped DLL needs nothing beyond the system's
# KERNEL32.dll and msvcrt.dll, and a test program runs under the Windows
# loader without the mingw runtime DLLs beside it.
if(WIN32)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Links a shipped module library the way its platform loads it: on Windows
# a DLL named after the build alone (corvane_a.dll), with the exports and
# their ordinals from module/interface/corvane.def and the library's own entry
# point; on ELF targets a lib*.so that exports only what the version script
# names.
function(corvane_link_shipped_library target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CORVANE_MODULE_SOURCE_DIR}/interface/corvane.def
      ${CORVANE_MODULE_SOURCE_DIR}/platform/dll_main.cpp)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    # No link time in the header: the same sources give the same DLL.
    target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--no-insert-timestamp)
  else()
    set_target_properties(${target} PROPERTIES
      PREFIX "lib"
      LINK_DEPENDS ${CORVANE_MODULE_SOURCE_DIR}/interface/exports.map)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${CORVANE_MODULE_SOURCE_DIR}/interface/exports.map -Wl,--no-undefined)
  endif()
endfunction()

# A cross build has no GoogleTest built for its target among the system's
# libraries: it builds one from Debian's sources (the googletest package)
# with its own toolchain.
if(CMAKE_CROSSCOMPILING AND CORVANE_TESTS AND NOT TARGET GTest::gtest)
  set(CORVANE_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
    "GoogleTest's sources, built for the target of a cross build")
  if(NOT EXISTS ${CORVANE_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "A cross build needs GoogleTest's sources in ${CORVANE_GTEST_SOURCE_DIR}: "
      "install Debian's googletest package (scripts/install-deps.sh --platforms) or set "
      "CORVANE_GTEST_SOURCE_DIR")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${CORVANE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own code is not held to this project's warnings.
  foreach(gtest_target gtest gtest_main)
    target_compile_options(${gtest_target} PRIVATE -w)
  endforeach()
  # Older sources name the targets only without their namespace.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
