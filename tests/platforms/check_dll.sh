#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: check_dll.sh OBJDUMP DLL DEF_FILE
# A shipped DLL's export table must hold exactly the fourteen entry points,
# with ordinals 1 to 14 in the alphabetical order of the names, as the
# module-definition file gives them; and it may import from the system's
# KERNEL32.dll and the C runtime msvcrt.dll only, so that it loads on a
# machine without the compiler's runtime DLLs. Prints both tables.
set -eu
objdump=$1
dll=$2
def=$3
expected="OutputClose OutputComplete OutputCompleteThree OutputFlush OutputFlushThree OutputFormFeed OutputFormFeedThree OutputInit OutputInitPart OutputInitTwo OutputOpen OutputProduce OutputProduceThree OutputProduceTwo"
headers=$("$objdump" -p "$dll")

# "[   i] Name" in the name table: the export's ordinal is i plus the base.
base=$(printf '%s\n' "$headers" | sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p')
exports=$(printf '%s\n' "$headers" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \([A-Za-z0-9_]*\)$/\1 \2/p' |
  awk -v base="${base:-0}" '{print $2 "@" $1 + base}' | LC_ALL=C sort -t@ -k2,2n | tr '\n' ' ' | sed 's/ $//')
want=""
i=1
for name in $expected; do
  want="$want${want:+ }$name@$i"
  i=$((i + 1))
done
from_def=$(awk '$2 ~ /^@/ {print $1 $2}' "$def" | tr '\n' ' ' | sed 's/ $//')

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ' | sed 's/ $//')
allowed=$(printf '%s\n' $imports | tr 'A-Z' 'a-z' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')

echo "exports of $dll (name@ordinal):"
printf '  %s\n' $exports
echo "imported DLLs: $imports"
status=0
if [ "$exports" != "$want" ]; then
  echo "the exports differ from: $want"
  status=1
fi
if [ "$from_def" != "$want" ]; then
  echo "the ordinals of $def differ from: $want"
  status=1
fi
if [ "$allowed" != "kernel32.dll msvcrt.dll" ]; then
  echo "the DLL must import from KERNEL32.dll and msvcrt.dll only: link the runtimes statically"
  status=1
fi
exit $status
