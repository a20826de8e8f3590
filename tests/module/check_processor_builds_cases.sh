#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The processor-build check on small objects compiled without optimisation:
# file-local code passes; an inline function, a standard template, an inline
# variable and a file-local static initialiser fail; a missing object cannot
# be read.
#   check_processor_builds_cases.sh CHECKER CXX WORKDIR
set -u
checker=$1
cxx=$2
work=$3
failures=0
rm -rf "$work" && mkdir -p "$work"

expect() {
  want=$1
  name=$2
  sh "$checker" "$work/$name.o" >/dev/null 2>&1
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "check_processor_builds on $name: exit $got, expected $want" >&2
    failures=$((failures + 1))
  fi
}

object() {
  name=$1
  cat >"$work/$name.cpp"
  if ! "$cxx" -std=c++20 -O0 -c "$work/$name.cpp" -o "$work/$name.o"; then
    echo "cannot compile the $name case" >&2
    failures=$((failures + 1))
  fi
}

object file_local <<'CASE'
namespace {
inline int Twice(int x) { return 2 * x; }
struct Counter { int n = 0; void Add(int x) { n += x; } };
}  // namespace
int Entry(int x) { Counter c; c.Add(Twice(x)); return c.n; }
CASE
expect 0 file_local

object inline_function <<'CASE'
inline int Twice(int x) { return 2 * x; }
int Entry(int x) { return Twice(x); }
CASE
expect 1 inline_function

object standard_template <<'CASE'
#include <algorithm>
namespace {
int Smaller(int a, int b) { return std::min(a, b); }
}  // namespace
int Entry(int a, int b) { return Smaller(a, b); }
CASE
expect 1 standard_template

object inline_variable <<'CASE'
int Seed();
inline int seeded = Seed();
int Entry() { return seeded; }
CASE
expect 1 inline_variable

object static_initialiser <<'CASE'
int Seed();
namespace {
int seeded = Seed();
}  // namespace
int Entry() { return seeded; }
CASE
expect 1 static_initialiser

expect 2 missing

[ "$failures" -eq 0 ]
