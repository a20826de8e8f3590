#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzzers with clang and runs each from a copy of its seed corpus.
#   scripts/fuzz.sh            a brief fixed run of every fuzzer (as the tests do)
#   scripts/fuzz.sh SECONDS    every fuzzer for SECONDS each, on all cores
# New inputs that a run finds are kept in build/fuzz/corpus/<fuzzer>/; a crash
# leaves its input as build/fuzz/crash-* and fails the script.
set -eu
seconds=${1:-}
# A time, when given, is a whole number of seconds above 0: libFuzzer takes 0
# for no limit at all.
case "$seconds" in
  "") ;;
  *[!0-9]* | 0*)
    echo "usage: $0 [SECONDS]  (a whole number above 0)" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON \
  -DCORVANE_TESTS=OFF -DCORVANE_TOOLS=OFF >/dev/null
cmake --build "$build" --target corvane_decoder_fuzzer corvane_a_job_fuzzer corvane_b_job_fuzzer \
  corvane_span_coder_fuzzer corvane_pnm_reader_fuzzer corvane_pwg_reader_fuzzer corvane_cups_raster_fuzzer \
  corvane_cups_options_fuzzer corvane_tone_curves_fuzzer corvane_ipp_nesting_fuzzer

cores=$(nproc 2>/dev/null || echo 2)
run() {
  fuzzer=$1
  seeds=$2
  runs=$3
  corpus="$build/corpus/$fuzzer"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$seeds"/* "$corpus/"
  echo "== $fuzzer"
  if [ -n "$seconds" ]; then
    (cd "$build" && "$build/fuzz/$fuzzer" -max_total_time="$seconds" -jobs="$cores" \
      -workers="$cores" -print_final_stats=1 "$corpus")
  else
    log="$build/$fuzzer.log"
    if ! (cd "$build" && "$build/fuzz/$fuzzer" -seed=1 -runs="$runs" -max_total_time=40 \
      -print_final_stats=1 "$corpus" >"$log" 2>&1); then
      tail -n 60 "$log"
      exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  fi
}
run corvane_decoder_fuzzer decoder 60000
run corvane_a_job_fuzzer job 25000
run corvane_b_job_fuzzer job 25000
run corvane_span_coder_fuzzer span 20000
run corvane_pnm_reader_fuzzer pnm 30000
run corvane_pwg_reader_fuzzer pwg 10000
run corvane_cups_raster_fuzzer cups_raster 20000
run corvane_cups_options_fuzzer cups_options 30000
run corvane_tone_curves_fuzzer tone_curves 30000
run corvane_ipp_nesting_fuzzer ipp 30000
