#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what is needed, builds both libraries and the tools, and prints
# with corvane-print: the built-in test page and every PostScript document
# in examples/, each to a printer stream with a PNG preview of every page
# (the stream decoded again, as the printer will lay it down).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/example"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build"
print="$build/programs/corvane_print/corvane-print"
out="$build/print"
mkdir -p "$out"

echo "== the test page"
"$print" -o "$out/test-page.prn" --preview "$out/test-page"
for document in "$root"/examples/*.ps; do
  [ -e "$document" ] || continue
  name=$(basename "$document" .ps)
  echo "== $name.ps"
  "$print" "$document" -o "$out/$name.prn" --preview "$out/$name"
done

echo
echo "Printer streams (send one with: lp -o raw FILE):"
ls -1 "$out"/*.prn
echo "Previews of every page, as the printer gets it:"
ls -1 "$out"/*.png
