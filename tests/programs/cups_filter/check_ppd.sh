#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# cupstestppd on a generated PPD, with the filter it names installed in a
# scratch root so that the filter check looks at our program.
#   check_ppd.sh FILTER PPD SCRATCH
set -eu
filter=$1
ppd=$2
root=$3
rm -rf "$root"
mkdir -p "$root/usr/lib/cups/filter"
cp "$filter" "$root/usr/lib/cups/filter/rastertocorvane"
chmod 755 "$root/usr/lib/cups/filter/rastertocorvane"
cupstestppd -R "$root" -W all "$ppd"
rm -rf "$root"
