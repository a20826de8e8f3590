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

# Jobs stopped from outside: a signal or the time limit ends a document that
# never ends, or an input that never ends, within seconds, leaving no
# Ghostscript, no output and nothing in the temporary folder; a job killed
# outright takes Ghostscript with it.
quiet_tmp="$work/stop-tmp"
mkdir -p "$quiet_tmp"
printf '%%!PS\n{} loop\n' >"$work/endless.ps"

# ends_within SECONDS PID: whether the process is gone within the bound.
ends_within() {
  tries=$(($1 * 10))
  while [ "$tries" -gt 0 ]; do
    state=$(ps -o stat= -p "$2" 2>/dev/null) || return 0
    case $state in Z*) return 0 ;; esac
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# child_of PID: the first child of a process, once it has one (or nothing).
child_of() {
  tries=100
  while [ "$tries" -gt 0 ]; do
    found=$(pgrep -P "$1" | head -n 1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
    tries=$((tries - 1))
  done
}

# watching PID: waits until the job's stop watcher takes the signals (they
# are blocked from then on; before it, a signal ends the program at once,
# with nothing yet to clean up).
watching() {
  tries=100
  while [ "$tries" -gt 0 ]; do
    mask=$(sed -n 's/^SigBlk:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && [ $((0x$mask & 0x4000)) -ne 0 ] && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  return 1
}

# nothing_left WHAT: the stop left no temporary file or scratch folder.
nothing_left() {
  [ -z "$(ls -A "$quiet_tmp")" ] || fail "$1 left in the temporary folder: $(ls -A "$quiet_tmp")"
  rm -rf "${quiet_tmp:?}"/*
}

# A shell starts its background jobs ignoring SIGINT, which the program
# keeps ignoring: these jobs are started with the signals at their default.
for signal in TERM INT HUP; do
  TMPDIR="$quiet_tmp" env --default-signal=INT,TERM,HUP "$program" "$work/endless.ps" $small \
    -o "$out.stopped" 2>"$work/stderr" &
  pid=$!
  gs_pid=$(child_of "$pid")
  [ -n "$gs_pid" ] || fail "SIG$signal: Ghostscript did not start"
  kill -"$signal" "$pid"
  if ends_within 10 "$pid"; then
    wait "$pid"
    got=$?
    [ "$got" -eq 1 ] || fail "SIG$signal: exit $got, expected 1"
    grep -qF "interrupted by SIG$signal" "$work/stderr" || fail "SIG$signal: $(cat "$work/stderr")"
    grep -qF "through RGB" "$work/stderr" && fail "SIG$signal: a stopped job tried again in RGB"
  else
    fail "SIG$signal was not obeyed within 10 seconds"
    kill -KILL "$pid"
    wait "$pid"
  fi
  [ -z "$gs_pid" ] || ends_within 10 "$gs_pid" || fail "SIG$signal: Ghostscript $gs_pid was left"
  no_file "$out.stopped"
  nothing_left "SIG$signal"
done

# A signal the program was started ignoring (SIGHUP under nohup) stays
# ignored: the job goes on until its time limit.
TMPDIR="$quiet_tmp" nohup "$program" "$work/endless.ps" $small --timeout 2 -o "$out.nohup" \
  2>"$work/stderr" &
pid=$!
watching "$pid" || fail "nohup: corvane-print did not start watching for signals"
kill -HUP "$pid"
if ends_within 20 "$pid"; then
  wait "$pid"
  got=$?
  [ "$got" -eq 1 ] || fail "nohup: exit $got, expected 1"
  grep -qF "time limit of 2 s" "$work/stderr" || fail "nohup: SIGHUP stopped the job: $(cat "$work/stderr")"
else
  fail "nohup: the time limit did not end the job"
  kill -KILL "$pid"
  wait "$pid"
fi
no_file "$out.nohup"
nothing_left "nohup"

# An output that nobody reads holds the job inside a write: a second signal
# ends the program there and then.
mkfifo "$work/unread.fifo"
TMPDIR="$quiet_tmp" "$program" $small -o "$work/unread.fifo" 2>"$work/stderr" &
pid=$!
watching "$pid" || fail "corvane-print did not start watching for signals"
kill -TERM "$pid"
sleep 0.2
kill -TERM "$pid"
if ends_within 10 "$pid"; then
  wait "$pid"
  got=$?
  [ "$got" -eq 1 ] || fail "a second signal: exit $got, expected 1"
  grep -qF "did not stop in time" "$work/stderr" || fail "a second signal: $(cat "$work/stderr")"
else
  fail "a second signal did not end the program"
  kill -KILL "$pid"
fi
nothing_left "a forced end"

# A document that allocates without end meets Ghostscript's memory limit.
printf '%%!PS\n/d 1000 dict def\n0 1 100000 { d exch 65535 string put } for\nshowpage\n' \
  >"$work/hungry.ps"
TMPDIR="$quiet_tmp" expect 4 "VMerror" "$work/hungry.ps" $small --color-mode monochrome \
  --gs-memory 300M -o "$out.hungry"
no_file "$out.hungry"
nothing_left "a document over its memory"

TMPDIR="$quiet_tmp" expect 1 "time limit of 0.5 s (--timeout)" "$work/endless.ps" $small \
  --timeout 0.5 -o "$out.late"
no_file "$out.late"
nothing_left "--timeout"

TMPDIR="$quiet_tmp" "$program" "$work/endless.ps" $small -o "$out.killed" 2>/dev/null &
pid=$!
gs_pid=$(child_of "$pid")
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -n "$gs_pid" ] && ! ends_within 10 "$gs_pid" && fail "Ghostscript $gs_pid outlived corvane-print"
no_file "$out.killed"
rm -rf "${quiet_tmp:?}"/*

# Standard input that never ends: a signal stops the wait for it; a kill
# leaves no copy behind. The feeders write into FIFOs and are stopped by
# their PIDs.
mkfifo "$work/never.fifo" "$work/slow.fifo"
exec sleep 60 >"$work/never.fifo" &
feeder=$!
TMPDIR="$quiet_tmp" "$program" - $small -o "$out.stdin" <"$work/never.fifo" 2>"$work/stderr" &
pid=$!
watching "$pid" || fail "corvane-print did not start watching for signals"
sleep 0.2
kill -TERM "$pid"
ends_within 10 "$pid" || fail "SIGTERM while reading standard input was not obeyed"
grep -qF "interrupted by SIGTERM" "$work/stderr" || fail "standard input: $(cat "$work/stderr")"
kill "$feeder" "$pid" 2>/dev/null
wait "$feeder" "$pid" 2>/dev/null
no_file "$out.stdin"
nothing_left "a stopped standard input"
(head -c 5000000 /dev/zero; exec sleep 60) >"$work/slow.fifo" &
feeder=$!
TMPDIR="$quiet_tmp" "$program" - $small -o "$out.stdin" <"$work/slow.fifo" 2>/dev/null &
pid=$!
watching "$pid" || fail "corvane-print did not start watching for signals"
sleep 0.3
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -z "$(find "$quiet_tmp" -type f)" ] || fail "a killed copy of standard input was left"
kill "$feeder" 2>/dev/null
wait "$feeder" 2>/dev/null
rm -rf "${quiet_tmp:?}"/*

# Inputs larger than the limit: a file, a link to an endless device, a
# stream.
ln -s /dev/zero "$work/zero.pdf"
head -c 3000 /dev/zero >"$work/large.pgm"
TMPDIR="$quiet_tmp" expect 3 "larger than the limit of 1 MiB" "$work/zero.pdf" $small \
  --max-input-size 1M -o "$out.zero"
nothing_left "a refused endless device"
expect 3 "--max-input-size" "$work/large.pgm" $small --max-input-size 2K -o "$out.large"
head -c 3000000 /dev/zero | TMPDIR="$quiet_tmp" "$program" - $small --max-input-size 1M \
  -o "$out.stream" 2>"$work/stderr"
got=$?
[ "$got" -eq 3 ] || fail "a stream over the limit: exit $got, expected 3"
grep -qF "standard input: larger than the limit" "$work/stderr" || fail "$(cat "$work/stderr")"
nothing_left "a refused stream"
no_file "$out.zero"
no_file "$out.large"
no_file "$out.stream"

# The output is never the input, and an existing output survives a failed
# job untouched.
cp "$work/half.png" "$work/photo.png"
expect 2 "is the input" "$work/photo.png" $small -o "$work/photo.png"
cmp -s "$work/half.png" "$work/photo.png" || fail "the input was overwritten by its own output"
ln -s "$work/photo.png" "$work/photo-link.png"
expect 2 "is the input" "$work/photo-link.png" $small -o "$work/photo.png"
# Nor may a preview overwrite the input: the job prints, the preview is
# refused.
cp "$work/test-1.png" "$work/keep-1.png"
expect 1 "keep-1.png is $work/keep-1.png" "$work/keep-1.png" $small --preview "$work/keep" \
  -o "$out.previewed"
cmp -s "$work/test-1.png" "$work/keep-1.png" || fail "a preview overwrote the input"
[ -s "$out.previewed" ] || fail "the job before a refused preview was not printed"
echo "the previous job" >"$out.kept"
expect 3 "half.png" "$work/half.png" $small -o "$out.kept"
[ "$(cat "$out.kept")" = "the previous job" ] || fail "a failed job changed the existing output"
"$program" $small -o "$out.kept" || fail "the test page did not replace an existing output"
"$decoder" "$out.kept" >/dev/null || fail "the replacing stream does not decode"
[ -z "$(find "$work" -maxdepth 1 -name '.*partial*')" ] || fail "a temporary output was left"

# corvane-decode previews a stream as corvane-print does when it is told the
# job's mode, by settings or by name, and says plainly when it has to guess.
printf '%%!PS\n0 setgray 20 20 200 200 rectfill 0 0.5 1 setrgbcolor 300 20 100 100 rectfill showpage\n' >"$work/patches.ps"
for job in "--quality normal" "--quality high" "--quality photo --media 51"; do
  # shellcheck disable=SC2086 # the job's options are words
  "$program" "$work/patches.ps" $small $job --preview "$work/job" -o "$work/job.prn" ||
    fail "corvane-print $job --preview failed"
  # shellcheck disable=SC2086
  "$decoder" "$work/job.prn" $job --png "$work/decoded" >"$work/stdout" 2>"$work/stderr" ||
    fail "corvane-decode $job failed: $(cat "$work/stderr")"
  cmp -s "$work/job-1.png" "$work/decoded-1.png" || fail "corvane-decode $job previews otherwise"
  [ ! -s "$work/stderr" ] || fail "corvane-decode $job guessed: $(cat "$work/stderr")"
  name=$(sed -n 's/^mode: //p' "$work/stdout")
  "$decoder" "$work/job.prn" --mode "$name" --png "$work/named" >/dev/null 2>&1 ||
    fail "corvane-decode --mode $name failed"
  cmp -s "$work/job-1.png" "$work/named-1.png" || fail "corvane-decode --mode $name previews otherwise"
done
"$decoder" "$work/job.prn" >/dev/null 2>"$work/stderr" || fail "corvane-decode without a mode failed"
grep -qF "no print mode given" "$work/stderr" || fail "corvane-decode did not say it guessed"
"$decoder" "$work/job.prn" --mode C9/9 >/dev/null 2>"$work/stderr"
[ $? -eq 2 ] && grep -qF -- "--list-modes" "$work/stderr" || fail "an unknown --mode: $(cat "$work/stderr")"
"$decoder" "$work/job.prn" --quality photo >/dev/null 2>"$work/stderr"
[ $? -eq 2 ] && grep -qF "media 0" "$work/stderr" || fail "a mode no media has: $(cat "$work/stderr")"
"$decoder" --list-modes --printer b | grep -qF "K4/4" || fail "corvane-decode --list-modes lacks K4/4"

# A damaged PDF prints what it can, keeps its stream and says it may be
# incomplete (exit 5); --black takes ink or rich.
printf '%%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>\nendobj\n4 0 obj\n<< /Length 17 >>\nstream\n0 g 9 9 80 80 re f\nendstream\nendobj\n' >"$work/damaged.pdf"
expect 5 "may be incomplete" "$work/damaged.pdf" $small -o "$out.damaged"
"$decoder" "$out.damaged" >/dev/null || fail "the damaged PDF's stream does not decode"
expect 2 "ink (black ink alone) or rich" --black deep $small -o "$out.black"
no_file "$out.black"

# The catalogue of each build.
expect 0 "315 print modes" --list-modes
expect 0 "323 print modes" --printer b --list-modes

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
