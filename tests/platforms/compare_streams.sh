#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: compare_streams.sh REFERENCE_DIR DIR
# Both folders hold what the reference host wrote: a log per build and a
# stream per job. They must hold the same files, each equal byte for byte.
set -eu
reference=$1
dir=$2
list() { (cd "$1" && find . -type f -name '*.prn' -o -type f -name '*.log') | LC_ALL=C sort; }
if [ ! -f "$reference/corvane_a.log" ] || [ ! -f "$reference/corvane_b.log" ]; then
  echo "no reference streams in $reference: run the reference host of the other platform's build first"
  exit 1
fi
if [ "$(list "$reference")" != "$(list "$dir")" ]; then
  echo "the files of $dir differ from those of $reference:"
  list "$reference" >"$dir.reference-files"
  list "$dir" | diff "$dir.reference-files" - || true
  exit 1
fi
count=0
differ=0
for file in $(list "$reference"); do
  if ! cmp -s "$reference/$file" "$dir/$file"; then
    echo "differs: $dir/$file (reference: $reference/$file)"
    differ=$((differ + 1))
  fi
  count=$((count + 1))
done
if [ "$differ" -ne 0 ]; then
  echo "$differ of $count files differ"
  exit 1
fi
echo "all $count files (streams and logs of both builds) equal those of $reference"
