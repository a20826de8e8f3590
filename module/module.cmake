# SPDX-License-Identifier: Apache-2.0
# The module, included by the top-level CMakeLists.txt. Its layers, bottom
# up: platform/ (the system heap), core/ (job state, allocator, command
# blocks, output list), config/ (settings, print-mode table), models/ (each
# build's data, and the one file that binds it), raster/ (bytes and lines),
# commands/ (the printer's command bytes), page/ (a page's life),
# interface/ (the exports and the phase machine). scripts/check_layers.py
# keeps the includes between them pointing one way. Sources include each
# other by layer ("core/memory.h"), with this folder on the include path.
#
# The common sources are compiled once per flavour (shipped, testable) and
# linked into both builds; only models/model_data.cpp, which reads the
# build's models/<model>/model_tables.h, is compiled per build.
set(CORVANE_MODULE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/module)
set(CORVANE_MODULE_SOURCES
  core/memory.cpp
  platform/system_heap.cpp
  core/command_block.cpp
  core/output_list.cpp
  config/job_settings.cpp
  raster/instruction_sets.cpp
  raster/line_extent.cpp
  raster/span_rules.cpp
  raster/span_coder.cpp
  raster/span_coder_baseline.cpp
  raster/line_encoder.cpp
  raster/plane_split.cpp
  commands/command_vocabulary.cpp
  page/plane_setup.cpp
  page/block_rows.cpp
  page/line_scheduler.cpp
  page/line_intake.cpp
  page/page_end.cpp
  interface/phase_tables.cpp
  interface/phase_machine.cpp
  interface/job_lifecycle.cpp
  interface/exports.cpp
  interface/retired_exports.cpp
)
# The processor-specific builds, each compiled with its own target flags
# (below). Everything they compile has internal linkage, so that no copy of
# an inline function is shared with the baseline files, whichever copy the
# linker would keep; tests/CMakeLists.txt checks their objects for that.
set(CORVANE_PROCESSOR_BUILD_SOURCES
  raster/span_coder_avx2.cpp
  raster/span_coder_avx512.cpp
  raster/plane_split_avx2.cpp
)
list(TRANSFORM CORVANE_PROCESSOR_BUILD_SOURCES PREPEND ${CORVANE_MODULE_SOURCE_DIR}/)
list(TRANSFORM CORVANE_MODULE_SOURCES PREPEND ${CORVANE_MODULE_SOURCE_DIR}/)
list(APPEND CORVANE_MODULE_SOURCES ${CORVANE_PROCESSOR_BUILD_SOURCES})
set(CORVANE_MODEL_DATA_SOURCE ${CORVANE_MODULE_SOURCE_DIR}/models/model_data.cpp)

# The processor-specific builds, each a source file of its own with its
# target flags (raster/instruction_sets.h chooses among them at run time).
# On other targets and compilers the files compile to nothing.
set(CORVANE_AVX2_FLAGS -mavx2 -mbmi -mbmi2 -mlzcnt -mpopcnt)
set(CORVANE_AVX512_FLAGS ${CORVANE_AVX2_FLAGS} -mavx512f -mavx512bw -mavx512vl -mavx512cd
  -mavx512vbmi -mavx512vbmi2 -mavx512vpopcntdq)
set(CORVANE_X86_TARGET FALSE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND
   CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(CORVANE_X86_TARGET TRUE)
endif()

# Gives the processor-specific files their flags, in the calling directory.
function(corvane_set_build_flags)
  if(NOT CORVANE_X86_TARGET)
    return()
  endif()
  set_source_files_properties(${CORVANE_MODULE_SOURCE_DIR}/raster/span_coder_avx2.cpp
    ${CORVANE_MODULE_SOURCE_DIR}/raster/plane_split_avx2.cpp
    PROPERTIES COMPILE_OPTIONS "${CORVANE_AVX2_FLAGS}")
  set_source_files_properties(${CORVANE_MODULE_SOURCE_DIR}/raster/span_coder_avx512.cpp
    PROPERTIES COMPILE_OPTIONS "${CORVANE_AVX512_FLAGS}")
endfunction()
set(CORVANE_MODELS corvane_a corvane_b)

# corvane_add_module_objects(<name> [TESTABLE]): the common sources as an
# object library. The shipped flavour has hidden visibility and no
# exceptions or RTTI; the testable one adds the allocator's failure seam and
# the test-only choice of span coder.
function(corvane_add_module_objects name)
  cmake_parse_arguments(PARSE_ARGV 1 OBJECTS "TESTABLE" "" "")
  set(sources ${CORVANE_MODULE_SOURCES})
  if(OBJECTS_TESTABLE)
    list(APPEND sources ${CORVANE_MODULE_SOURCE_DIR}/core/allocation_seam.cpp)
  endif()
  add_library(${name} OBJECT ${sources})
  corvane_set_build_flags()
  target_include_directories(${name} PUBLIC ${CORVANE_MODULE_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  if(OBJECTS_TESTABLE)
    target_compile_definitions(${name} PUBLIC CORVANE_ALLOCATION_SEAM CORVANE_TEST_SEAMS
      CORVANE_STATIC)
  else()
    target_compile_definitions(${name} PUBLIC CORVANE_BUILDING_MODULE)
    target_compile_options(${name} PUBLIC -fno-exceptions -fno-rtti)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()

# corvane_add_model_library(<target> <STATIC|SHARED> <objects> <model>): one
# build, the common objects with that model's data.
function(corvane_add_model_library target type objects model)
  add_library(${target} ${type} ${CORVANE_MODEL_DATA_SOURCE})
  # Linked directly, the object library gives the target its objects; a
  # static library passes its headers and definitions on to the tests.
  if(type STREQUAL "STATIC")
    target_link_libraries(${target} PUBLIC ${objects})
  else()
    target_link_libraries(${target} PRIVATE ${objects})
  endif()
  target_include_directories(${target} PRIVATE ${CORVANE_MODULE_SOURCE_DIR}/models/${model})
  get_target_property(visibility ${objects} CXX_VISIBILITY_PRESET)
  if(visibility)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET ${visibility}
      VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()

corvane_add_module_objects(corvane_module_objects)
corvane_add_module_objects(corvane_module_testable_objects TESTABLE)

foreach(model IN LISTS CORVANE_MODELS)
  # The shipped library: exactly the fourteen exports.
  corvane_add_model_library(${model} SHARED corvane_module_objects ${model})
  corvane_link_shipped_library(${model})
  # The same code as a static library for the tests, with the seams.
  corvane_add_model_library(${model}_testable STATIC corvane_module_testable_objects ${model})
endforeach()
