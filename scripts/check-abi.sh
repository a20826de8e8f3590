#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Guards the module's binary interface. Builds both shipped libraries with
# debug information and compares each with its description in abi/ using
# abidiff: an export added, removed or changed, or a change to a record the
# exports take (JobSettings, LineInput, PlaneLine, the output list), fails.
#   scripts/check-abi.sh            compare (what the tests run)
#   scripts/check-abi.sh --update   rewrite abi/*.abi after a deliberate change
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-check}
case "$mode" in
  check | --update) ;;
  *)
    echo "usage: $0 [--update]" >&2
    exit 2
    ;;
esac
build="$root/build/abi"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF \
  -DCORVANE_TOOLS=OFF >/dev/null
cmake --build "$build" --target corvane_a corvane_b >/dev/null
status=0
for model in corvane_a corvane_b; do
  lib="$build/lib$model.so"
  description="$root/abi/$model.abi"
  if [ "$mode" = --update ]; then
    abidw --headers-dir "$root/include/corvane" --drop-private-types --no-corpus-path --out-file "$description" "$lib"
    echo "abi: wrote $description"
    continue
  fi
  if [ ! -f "$description" ]; then
    echo "abi: $description is missing; run $0 --update and commit it" >&2
    status=1
    continue
  fi
  if abidiff --headers-dir2 "$root/include/corvane" --drop-private-types "$description" "$lib" >"$build/$model.diff"; then
    echo "abi: $model unchanged"
  else
    echo "abi: $model differs from $description:" >&2
    cat "$build/$model.diff" >&2
    echo "abi: if the change is meant, run $0 --update and commit abi/" >&2
    status=1
  fi
done
exit $status
