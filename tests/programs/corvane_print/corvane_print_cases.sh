#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# corvane-print's exit codes and messages, run as a user runs it:
#   corvane_print_cases.sh PROGRAM DECODER WORKDIR
# Every bad input, option or output gives its documented exit code and a
# message, and no failed job leaves an output file behind.
set -u
program=$1
decoder=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
small="--resolution 150 --quiet"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect CODE PHRASE ARGS...: runs the program, checks its exit code and
# that its standard error holds PHRASE.
expect() {
  code=$1
  phrase=$2
  shift 2
  "$program" "$@" >"$work/stdout" 2>"$work/stderr"
  got=$?
  if [ "$got" -ne "$code" ]; then
    fail "corvane-print $*: exit $got, expected $code"
    cat "$work/stderr" >&2
  elif ! grep -qF -- "$phrase" "$work/stderr" "$work/stdout"; then
    fail "corvane-print $*: no '$phrase' in its messages"
    cat "$work/stderr" >&2
  fi
}

# no_file PATH: a failed job left nothing behind.
no_file() {
  [ ! -e "$1" ] || fail "$1 was left behind"
}

out="$work/out.prn"

# Usage.
expect 0 "usage: corvane-print" --help
expect 2 "no output" $small
expect 2 "unknown option --frobnicate" --frobnicate -o "$out"
expect 2 "expected a or b" --printer c -o "$out"
expect 2 "not a page range" --pages 3-1 -o "$out"
no_file "$out"

# Values outside the known set, and pages the module cannot take.
expect 2 "--list-modes" --media 999 $small -o "$out"
expect 2 "expected 0, 1 or 2" --selector-b x $small -o "$out"
expect 2 "selector B 3 is not valid" --selector-b 3 $small -o "$out"
expect 2 "--resolution" --media 51 --quality photo --resolution 1200 --paper a4 -o "$out"
expect 2 "--resolution 935" --quality high --resolution 1200 --paper a4 -o "$out"
expect 2 "30952 pixels" --resolution 4800 --paper 200x100mm --quality draft -o "$out"
# One pixel wider than the mode takes (at 254 dpi a millimetre is ten
# pixels); exactly as wide prints.
expect 2 "7739 pixels" --quality high --resolution 254 --paper 773.9x10mm -o "$out"
no_file "$out"
expect 0 "page 1 of 1" --quality high --resolution 254 --paper 773.8x10mm -o "$out"
"$decoder" "$out" >/dev/null || fail "the page of the widest raster does not decode"
rm -f "$out"

# Combinations no mode prints fall back to the nearest that does, and say
# what is printed instead.
expect 0 "printing with selector B 0 instead" --media 16 --selector-b 1 $small -o "$out"
expect 0 "printing with quality normal instead" --media 51 --quality draft $small -o "$out"
expect 0 "printing with color mode monochrome instead" --inks black $small -o "$out"
expect 0 "printing with quality high instead" --quality photo $small -o "$out"
"$decoder" "$out" >/dev/null || fail "the fallback's stream does not decode"
rm -f "$out"

# Inputs that cannot be read.
: >"$work/empty"
head -c 4096 /dev/urandom >"$work/random"
printf '\211PNG\r\n\032\n\000\000\000\rIHDR' >"$work/truncated-header.png"
expect 3 "missing.pdf" "$work/missing.pdf" $small -o "$out"
expect 3 "$work" "$work" $small -o "$out"
expect 3 "empty" "$work/empty" $small -o "$out"
expect 3 "random" "$work/random" $small -o "$out"
expect 3 "truncated-header.png" "$work/truncated-header.png" $small -o "$out"
no_file "$out"

# The built-in test page, into a file, with a line per page on a log.
expect 0 "page 1 of 1" --resolution 150 -o "$out"
grep -qF "printed 1 page" "$work/stderr" || fail "no summary after the test page"
"$decoder" "$out" >/dev/null || fail "the test page's stream does not decode"

# The same job on standard output holds the same bytes; quiet is quiet.
"$program" --resolution 150 --quiet -o - >"$work/stdout.prn" 2>"$work/stderr" ||
  fail "printing to standard output failed"
cmp -s "$out" "$work/stdout.prn" || fail "standard output differs from the file"
[ ! -s "$work/stderr" ] || fail "--quiet printed: $(cat "$work/stderr")"

# A truncated image fails mid-job: the partial file goes, unless kept.
"$program" $small --preview "$work/test" -o "$out" 2>/dev/null || fail "preview run failed"
[ -s "$work/test-1.png" ] || fail "no preview PNG written"
size=$(wc -c <"$work/test-1.png")
head -c $((size / 2)) "$work/test-1.png" >"$work/half.png"
expect 3 "half.png" "$work/half.png" $small -o "$work/partial.prn"
no_file "$work/partial.prn"
expect 3 "kept" "$work/half.png" $small --keep-partial -o "$work/partial.prn"
[ -e "$work/partial.prn" ] || fail "--keep-partial removed the partial stream"

# Outputs that cannot be written.
expect 1 "No space left on device" $small -o /dev/full
expect 1 "Is a directory" $small -o "$work"
expect 1 "No such file or directory" $small -o "$work/no/such/dir.prn"

# Pages that do not exist, a library that does not load, no Ghostscript.
expect 2 "selects none" --pages 5 $small -o "$out.pages"
no_file "$out.pages"
expect 1 "--library" --library "$work/libnothing.so" $small -o "$out.lib"
no_file "$out.lib"
printf '%%!PS\nshowpage\n' >"$work/page.ps"
expect 4 "gs" --gs "$work/no-gs" "$work/page.ps" $small -o "$out.gs"
no_file "$out.gs"
printf '%%!PS\n/nosuchoperator load\nshowpage\n' >"$work/bad.ps"
expect 4 "" "$work/bad.ps" $small -o "$out.bad"
no_file "$out.bad"

# A document cannot read what others left in the shared temporary folder:
# Ghostscript works in a private scratch folder, which goes with it.
shared="$work/shared-tmp"
mkdir -p "$shared"
echo "not-for-documents" >"$shared/secret.txt"
printf '%%!PS\n/secret (%s/secret.txt) (r) file def\nsecret 100 string readstring pop print flush\nshowpage\n' \
  "$shared" >"$work/peek.ps"
TMPDIR="$shared" expect 4 "invalidfileaccess" "$work/peek.ps" $small -o "$out.peek"
grep -qF "not-for-documents" "$work/stderr" && fail "a document read the shared temporary folder"
no_file "$out.peek"
[ "$(ls -A "$shared")" = "secret.txt" ] || fail "Ghostscript's scratch folder was left: $(ls -A "$shared")"

# The catalogue of each build.
expect 0 "315 print modes" --list-modes
expect 0 "323 print modes" --printer b --list-modes

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
