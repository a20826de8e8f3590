#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the seed corpus of the CUPS raster fuzzer: one tiny page in each
# layout the filter reads, from Ghostscript's generic raster devices, plus
# two that are cut short.
#   fuzz/programs/cups_filter/make_cups_raster_seeds.sh [OUTPUT_DIR]   (default fuzz/corpus/cups_raster)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-"$root/fuzz/corpus/cups_raster"}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/page.ps" <<'PS'
%!PS
<< /PageSize [12 6] >> setpagedevice
1 0 0 setrgbcolor 1 1 4 3 rectfill
0 0 1 setrgbcolor 6 2 5 3 rectfill
showpage
PS
gs_raster() {
  name=$1
  shift
  gs -q -dSAFER -dBATCH -dNOPAUSE -r72 "$@" -sOutputFile="$out/$name" "$work/page.ps"
}
gs_raster cups-srgb-chunky -sDEVICE=cups -dcupsBitsPerColor=8 -dcupsColorSpace=19 -dcupsColorOrder=0
gs_raster cups-cmyk-banded -sDEVICE=cups -dcupsBitsPerColor=8 -dcupsColorSpace=6 -dcupsColorOrder=1
gs_raster cups-k -sDEVICE=cups -dcupsBitsPerColor=8 -dcupsColorSpace=3
gs_raster cups-sgray -sDEVICE=cups -dcupsBitsPerColor=8 -dcupsColorSpace=18
gs_raster pwg-sgray -sDEVICE=pwgraster -dcupsBitsPerColor=8 -dcupsColorSpace=18
gs_raster pwg-gray-1bit -sDEVICE=pwgraster
gs_raster pwg-srgb -sDEVICE=pwgraster -dcupsBitsPerColor=8 -dcupsColorSpace=19
head -c 1000 "$out/cups-srgb-chunky" >"$out/cut-in-header"
size=$(wc -c <"$out/pwg-srgb")
head -c $((size - 20)) "$out/pwg-srgb" >"$out/cut-in-line"
