#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The layer check on small trees: downward includes pass; an upward one, a
# cycle, a library that includes a program and a program that includes
# another fail; a tree without the production folders cannot be read.
#   check_layers_cases.sh CHECKER WORKDIR
set -u
checker=$1
work=$2
failures=0

tree() {
  rm -rf "$work/$1"
  mkdir -p "$work/$1/include/corvane" "$work/$1/decoder/include/corvane" \
    "$work/$1/host/include/corvane/host" "$work/$1/subprocess" "$work/$1/page_sources" \
    "$work/$1/programs/corvane_print" \
    "$work/$1/programs/cups_filter"
  for folder in platform core config models raster commands page interface; do
    mkdir -p "$work/$1/module/$folder"
  done
  touch "$work/$1/include/corvane/output.h" "$work/$1/host/include/corvane/host/settings.h"
}

expect() {
  want=$1
  name=$2
  python3 "$checker" --root "$work/$name" >"$work/$name.out" 2>&1
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "check_layers on the $name tree: exit $got, expected $want:" >&2
    cat "$work/$name.out" >&2
    failures=$((failures + 1))
  fi
}

tree downward
echo '#include "core/job_context.h"' >"$work/downward/module/page/line_intake.cpp"
echo '#include "config/print_mode.h"' >"$work/downward/module/models/model_data.cpp"
echo '#include "model_tables.h"' >>"$work/downward/module/models/model_data.cpp"
echo '#include "corvane/output.h"' >"$work/downward/host/settings.cpp"
echo '#include "corvane/host/settings.h"' >"$work/downward/programs/cups_filter/filter_job.cpp"
echo '#include "page_source.h"' >"$work/downward/programs/corvane_print/test_page.cpp"
touch "$work/downward/programs/corvane_print/page_source.h"
expect 0 downward

tree upward
echo '#include "page/block_rows.h"' >"$work/upward/module/raster/line_encoder.cpp"
expect 1 upward

tree heap_upward
echo '#include "core/memory.h"' >"$work/heap_upward/module/platform/system_heap.cpp"
expect 1 heap_upward

# The settings reading a build's data: the build's binding belongs in models/.
tree config_reads_models
echo '#include "model_tables.h"' >"$work/config_reads_models/module/config/model_data.cpp"
expect 1 config_reads_models

tree cycle
echo '#include "raster/line_encoder.h"' >"$work/cycle/module/core/job_context.h"
echo '#include "core/job_context.h"' >"$work/cycle/module/raster/line_encoder.h"
expect 1 cycle

tree library_includes_program
echo '#include "cups_filter/filter_job.h"' >"$work/library_includes_program/host/settings.cpp"
expect 1 library_includes_program

tree module_includes_host
echo '#include "corvane/host/settings.h"' >"$work/module_includes_host/module/page/line_intake.cpp"
expect 1 module_includes_host

tree program_includes_program
echo '#include "corvane_print/page_source.h"' >"$work/program_includes_program/programs/cups_filter/filter_job.cpp"
expect 1 program_includes_program

rm -rf "$work/empty" && mkdir -p "$work/empty"
expect 2 empty

[ "$failures" -eq 0 ]
