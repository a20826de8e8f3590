#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: check_exports.sh LIBRARY DEF_FILE [NM]
# The library's dynamic symbol table must define exactly the fourteen entry
# points, and the module-definition file must give them ordinals 1 to 14 in
# alphabetical order.
set -eu
lib=$1
def=$2
nm=${3:-nm}
expected="OutputClose OutputComplete OutputCompleteThree OutputFlush OutputFlushThree OutputFormFeed OutputFormFeedThree OutputInit OutputInitPart OutputInitTwo OutputOpen OutputProduce OutputProduceThree OutputProduceTwo"
actual=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ:"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
ordinals=$(awk '$2 ~ /^@/ {print $1 $2}' "$def" | tr '\n' ' ' | sed 's/ $//')
want=""
i=1
for name in $expected; do
  want="$want${want:+ }$name@$i"
  i=$((i + 1))
done
if [ "$ordinals" != "$want" ]; then
  echo "ordinals in $def differ:"
  echo "  expected: $want"
  echo "  actual:   $ordinals"
  exit 1
fi
echo "exports ok: $lib"
