#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: example_host_cases.sh HOST LIBRARY_A WORKDIR
# The example host's exit status and output for arguments that must be
# refused, jobs that fail, and outputs that cannot be written. Each case:
# expected status | text the output must contain | arguments.
set -u
host=$1
lib=$2
work=$3
mkdir -p "$work"
failed=0
while IFS='|' read -r want text args; do
  [ -n "$want" ] || continue
  # The arguments, with LIB standing for the library's path as one word.
  set --
  for word in $args; do
    if [ "$word" = LIB ]; then set -- "$@" "$lib"; else set -- "$@" "$word"; fi
  done
  output=$(cd "$work" && "$host" "$@" 2>&1 </dev/null)
  got=$?
  case "$output" in *"$text"*) ok=1 ;; *) ok=0 ;; esac
  # A job that fails never claims to have written its output.
  if [ "$want" != 0 ]; then case "$output" in *"wrote "*) ok=0 ;; esac; fi
  if [ "$got" != "$want" ] || [ "$ok" = 0 ]; then
    echo "FAIL: $args: status $got (want $want), output ends: $(echo "$output" | tail -n 1)"
    failed=1
  fi
done <<CASES
0|wrote out.prn|--library LIB --pages 1 --out out.prn
0|for 0 of 0 page(s)|--pages 0
1|cannot write /dev/full|--library LIB --width 16 --pages 1 --out /dev/full
1|holds an incomplete stream|--library LIB --model 604 --out refused.prn
2|usage|--library LIB --model 66141
2|usage|--library LIB --width 640junk
2|usage|--library LIB --width 4294967936
2|usage|--library LIB --pages x
2|usage|--library LIB --pages
CASES
exit $failed
