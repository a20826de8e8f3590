#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the halftone quality benchmark (release, tests off) and prints the
# halftoners' quality figures beside plain serpentine Floyd-Steinberg
# computed in the same run (what each figure means: the top of
# bench/host/halftone_quality.cpp; the table and what it says:
# docs/halftoning.md). Takes about ten seconds; the figures do not depend on
# the machine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON \
  -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target corvane_halftone_quality >/dev/null
exec "$build/bench/corvane_halftone_quality" "$@"
