#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the module for its other platforms and runs the whole test suite
# on each under that platform's loader:
#   - 64-bit Windows: corvane_a.dll and corvane_b.dll with mingw-w64, tests
#     under wine64 in a temporary prefix that is removed afterwards;
#   - 64-bit ARM Linux: a cross build with g++-aarch64-linux-gnu, tests
#     under qemu-user.
# On both, the reference host writes the streams of its reference jobs,
# which must equal the native x86-64 build's byte for byte.
#
#   scripts/platforms.sh [NATIVE_BUILD]
#
# NATIVE_BUILD is a native build folder with the libraries and the
# reference host built (scripts/test.sh passes its release build); without
# it, a native build of just those is made in build/platforms/native.
# Exit codes: 0 every platform passed; 1 a build or a test failed;
# 2 bad arguments.
set -eu
usage() {
  sed -n '2,17s/^# \{0,1\}//p' "$0"
}
case "${1:-}" in
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    usage >&2
    exit 2
    ;;
esac
if [ $# -gt 1 ]; then
  usage >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --platforms
jobs=$(nproc 2>/dev/null || echo 2)
out="$root/build/platforms"
mkdir -p "$out"
started=$(date +%s)

step() {
  echo "== platforms: $*" >&2
}

# The native build's streams, which every other platform must reproduce.
native=${1:-}
if [ -z "$native" ]; then
  native="$out/native"
  step "native reference build"
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TOOLS=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target corvane_a corvane_b corvane-reference-host
fi
host="$native/tests/platforms/corvane-reference-host"
if [ ! -x "$host" ]; then
  echo "no reference host in $native: build it there (cmake --build $native --target corvane-reference-host)" >&2
  exit 1
fi
reference="$out/reference-streams"
rm -rf "$reference"
mkdir -p "$reference"
step "native reference streams"
"$host" "$reference" "$native/libcorvane_a.so" 605 "$native/libcorvane_b.so" 604

# Runs a cross build's whole suite: configure, build, ctest.
cross_suite() {
  name=$1
  toolchain=$2
  build="$out/$name"
  step "$name build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DCORVANE_TOOLS=OFF \
    -DCORVANE_REFERENCE_STREAMS="$reference" >/dev/null
  cmake --build "$build" -j "$jobs"
  step "$name tests"
  (cd "$build" && ctest --output-on-failure -j "$jobs")
}

# Windows, headless, in a prefix of its own. The wine server is started
# here and kept running for the whole build and suite, so that each test
# program does not wait for a new one.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine.XXXXXX")
WINEDEBUG=-all
# No Mono or Gecko: the tests need neither, and wine would look for them.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY || true
server_pid=""
stop_wine() {
  if [ -n "$server_pid" ]; then
    "$WINESERVER" -k 2>/dev/null || kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
trap 'exit 1' HUP INT TERM
"$WINESERVER" -f -p &
server_pid=$!
step "windows prefix $WINEPREFIX"
# Its helper processes start here, away from the test runner's output,
# which they would otherwise hold open.
setarch -R "$wine64" wineboot --init >/dev/null 2>&1
windows_started=$(date +%s)
cross_suite windows toolchain-mingw64.cmake
step "windows DLLs: export and import tables"
for model in corvane_a corvane_b; do
  "$root/tests/platforms/check_dll.sh" x86_64-w64-mingw32-objdump "$out/windows/$model.dll" \
    "$root/module/interface/corvane.def"
done
windows_seconds=$(($(date +%s) - windows_started))
stop_wine
trap - EXIT

arm_started=$(date +%s)
cross_suite aarch64 toolchain-aarch64.cmake
arm_seconds=$(($(date +%s) - arm_started))

step "passed: windows ${windows_seconds} s, aarch64 ${arm_seconds} s, all $(($(date +%s) - started)) s (wall)"
echo "processor time of this script and its programs (user, system; then of the programs):" >&2
times >&2
