#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what is needed, builds the benchmark suite (release, tests off)
# and runs it. Every workload's page is generated once, its records are
# checked byte for byte against the reference encoder (the run aborts on a
# difference), and then it is measured beside its baselines in the same
# run; the ratio tables come last. Then corvane-print is timed beside
# Ghostscript alone on the same pages. Run it on an idle machine. Arguments go
# to the suite, e.g. --benchmark_filter='a4-r2' or --benchmark_out=FILE.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON \
  -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target corvane_bench corvane_print_bench
"$build/bench/corvane_bench" "$@"
# corvane-print beside Ghostscript alone, and the CUPS filter beside it, on inputs of our own.
exec "$build/bench/corvane_print_bench"
