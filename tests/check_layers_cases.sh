#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The layer check on small trees: a downward include passes, an upward one
# and a cycle fail, a tree without the module's folders cannot be read.
#   check_layers_cases.sh CHECKER WORKDIR
set -u
checker=$1
work=$2
failures=0

tree() {
  rm -rf "$work/$1"
  for folder in platform core config models raster commands page interface; do
    mkdir -p "$work/$1/$folder"
  done
}

expect() {
  want=$1
  name=$2
  python3 "$checker" --root "$work/$name" >/dev/null 2>&1
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "check_layers on the $name tree: exit $got, expected $want" >&2
    failures=$((failures + 1))
  fi
}

tree downward
echo '#include "core/job_context.h"' >"$work/downward/page/line_intake.cpp"
echo '#include "model_tables.h"' >"$work/downward/config/model_data.cpp"
expect 0 downward

tree upward
echo '#include "page/block_rows.h"' >"$work/upward/raster/line_encoder.cpp"
expect 1 upward

tree heap_upward
echo '#include "core/memory.h"' >"$work/heap_upward/platform/system_heap.cpp"
expect 1 heap_upward

tree cycle
echo '#include "raster/line_encoder.h"' >"$work/cycle/core/job_context.h"
echo '#include "core/job_context.h"' >"$work/cycle/raster/line_encoder.h"
expect 1 cycle

rm -rf "$work/empty" && mkdir -p "$work/empty"
expect 2 empty

[ "$failures" -eq 0 ]
