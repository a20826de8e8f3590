#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The calibration round trip through Argyll CMS, as docs/calibration.md
# describes it: a CMYK chart made by targen and printtarg, printed raw by
# corvane-print, measured, a printer profile made by colprof from the
# measurements, and a page printed through that profile with --icc.
#
# There is no instrument on a build machine, so the chart is "measured" the
# way a scanner would see the print: from the preview corvane-print decodes
# out of its own stream (the dots it sent, at their true levels), read by
# scanin with sRGB standing for the scanner's profile. With a printer and a
# spectrophotometer, print chart.prn and run `chartread measured` instead.
#
#   scripts/argyll-round-trip.sh [--keep DIR]
# Uses the release build (build/release, or $CORVANE_BUILD). Exit status: 0
# done, 1 a step failed (its output is shown), 2 usage or no build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${CORVANE_BUILD:-$root/build/release}"
print="$build/programs/corvane_print/corvane-print"
keep=""
case "${1:-}" in
  "") ;;
  --keep)
    [ $# -eq 2 ] || { echo "usage: $0 [--keep DIR]" >&2; exit 2; }
    keep="$2"
    ;;
  -h | --help)
    sed -n '3,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "usage: $0 [--keep DIR]" >&2
    exit 2
    ;;
esac
if [ ! -x "$print" ]; then
  echo "no corvane-print at $print: build it first (cmake --build build/release)" >&2
  exit 2
fi
for tool in targen printtarg scanin colprof pngtopnm pnmtotiff; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: run scripts/install-deps.sh (Debian packages argyll, netpbm)" >&2
    exit 2
  }
done
srgb=/usr/share/color/argyll/ref/sRGB.icm
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-round-trip-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
step() {
  echo "== $*" >&2
  log="$work/step.log"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "failed: $*" >&2
    exit 1
  fi
}
# 60 CMYK patches, laid out for an i1 strip reader, as a 300 dpi TIFF and a
# recognition template for scanin.
step targen -d4 -f 60 chart
step printtarg -ii1 -s -t 300 -p A4 chart
# Printed with no tone curve and no ink limit: the chart's own inks.
step "$print" --color-correction raw --resolution 300 --actual-size chart.tif -o chart.prn \
  --preview scan
pngtopnm scan-1.png | pnmtotiff -truecolor -lzw >scan.tif
cp chart.ti2 measured.ti2
step scanin -c scan.tif chart.cht "$srgb" measured
step colprof -v -D "corvane, raw, measured from its preview" -qm -cmt -dpp measured
grep "Profile check complete" "$log" >&2 || true
# A page through the profile: the built-in test page.
step "$print" --icc measured.icc --resolution 300 -o page.prn
echo "profile: $work/measured.icc; page printed through it: $work/page.prn" >&2
