#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what is needed, builds the host library's benchmark (release,
# tests off) and runs it: separation and halftoning of an A4 page at 600 dpi
# beside Ghostscript rendering a page of the same size, as ratios. Run it on
# an idle machine. Arguments go to the benchmark, e.g.
# --benchmark_filter='ordered' or --benchmark_out=FILE.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON \
  -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target corvane_host_bench
exec "$build/bench/corvane_host_bench" "$@"
