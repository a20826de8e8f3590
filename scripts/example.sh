#!/bin/sh
# Installs what is needed, builds both libraries and the tools, and runs the
# example host against each build; the first stream is then decoded.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/example"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build"
"$build/tools/corvane-example-host" --library "$build/libcorvane_a.so" --model 605 --out "$build/example_a.prn"
"$build/tools/corvane-example-host" --library "$build/libcorvane_b.so" --model 604 --out "$build/example_b.prn"
"$build/tools/corvane-decode" "$build/example_a.prn" --bits 2 --png "$build/example_a"
