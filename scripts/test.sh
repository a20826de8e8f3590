#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs what is needed, then builds and runs the whole test suite twice:
# a release build, and an AddressSanitizer + UndefinedBehaviorSanitizer
# build with leak detection on (the tools and their tests included); then
# the thread tests under ThreadSanitizer, a brief run of every fuzzer, and
# the Windows and 64-bit ARM builds with their suites (scripts/platforms.sh).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  name=$1
  shift
  build="$root/build/$name"
  echo "== $name build"
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== $name tests"
  (cd "$build" && ctest --output-on-failure -j "$jobs")
}

run_suite release -DCMAKE_BUILD_TYPE=Release
# The release build installed into a fresh prefix and used from there, its
# Debian packages, and the module's binary interface against abi/.
"$root/scripts/check-install.sh" "$root/build/release"
"$root/scripts/check-abi.sh"
# The tools are built here too, so that the programs' own tests (corvane-print's
# page sources among them) run under the sanitizers. Line tables (-g1) are
# all the sanitizers' reports need, and cost a quarter less to compile than
# full debug information.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_TOOLS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# Jobs on many threads at once, and corvane-print's pipeline stages, under
# ThreadSanitizer. The builds differ only in their data, so one build's
# threads stand for both.
echo "== thread sanitizer build"
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON \
  -DCORVANE_TOOLS=ON >/dev/null
cmake --build "$tsan" -j "$jobs" --target corvane_a_tests corvane_host_tests corvane_print_tests
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/corvane_a_tests" --gtest_filter='Concurrency.*'
# The host library's plane maker on its pool of threads.
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/host/corvane_host_tests" \
  --gtest_filter='PlaneMaker.GivesTheSamePlanes*:PlaneMaker.StartsEachPageAfresh:WorkerPool.*:Sleepers.*'
# corvane-print's pipeline stages and page workers, and a PDF read by lanes.
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/programs/corvane_print/corvane_print_tests" --gtest_filter='PrintPipeline.*:GhostscriptSource.APdfRenderedBySeveralProcesses*'

# A brief, fixed run of every fuzzer from its seed corpus.
"$root/scripts/fuzz.sh"

# The Windows DLLs under wine and the 64-bit ARM build under qemu-user, each
# with the whole suite, and their streams against the release build's.
"$root/scripts/platforms.sh" "$root/build/release"

echo "== all tests passed"
