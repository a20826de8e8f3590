#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs a finished build into a fresh prefix and uses it as another
# project would: a small C host is built once with find_package and once
# with pkg-config, against the installed files only, and run. Then the
# Debian packages are made with CPack, their names, dependencies and
# contents checked, and the tools run from the unpacked packages.
#   scripts/check-install.sh [BUILD_DIR]   (default: build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "check-install: $build is not a configured build; run scripts/test.sh first" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "check-install: $*" >&2
  exit 1
}

echo "== install into a fresh prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
# Everything under the prefix, the CUPS filter and PPDs included.
outside=$(grep -v "^$prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
if grep -q 'rastertocorvane' "$build/install_manifest.txt"; then
  filter="$prefix/lib/cups/filter/rastertocorvane"
  [ -x "$filter" ] || fail "no CUPS filter at $filter"
  for family in a b; do
    [ -f "$prefix/share/ppd/corvane/corvane_$family.ppd" ] || fail "no PPD of family $family"
  done
  echo "== the installed filter prints with the installed PPD and libraries"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r100 -dDEVICEWIDTHPOINTS=72 \
    -dDEVICEHEIGHTPOINTS=36 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -sOutputFile="$work/page.pwg" -c "0.2 0.5 0.8 setrgbcolor 0 0 72 36 rectfill showpage" \
    2>"$work/gs.log" || fail "Ghostscript made no raster: $(cat "$work/gs.log")"
  for family in a b; do
    env -u CORVANE_LIBRARY_DIR PPD="$prefix/share/ppd/corvane/corvane_$family.ppd" \
      "$filter" 1 user title 1 "" "$work/page.pwg" >"$work/page_$family.prn" 2>"$work/filter.log" ||
      fail "the installed filter failed: $(cat "$work/filter.log")"
    grep -q "module $prefix/" "$work/filter.log" ||
      fail "the installed filter did not load the installed library: $(cat "$work/filter.log")"
    LD_LIBRARY_PATH="$prefix/lib" "$prefix/bin/corvane-decode" "$work/page_$family.prn" >/dev/null ||
      fail "the installed filter's stream does not decode"
  done
fi

echo "== a host built with find_package"
cmake -S "$root/tests/install/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer_a"
"$work/consumer/consumer_b"
"$work/consumer/host_consumer"

echo "== a host built with pkg-config"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH
for model in a:605 b:604; do
  name=corvane_${model%%:*}
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Werror -DCORVANE_CONSUMER_MODEL="${model#*:}" \
    "$root/tests/install/consumer/consumer.c" $(pkg-config --cflags --libs "$name") \
    -o "$work/pc_$name"
  LD_LIBRARY_PATH=$(pkg-config --variable=libdir "$name") "$work/pc_$name"
done
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Werror "$root/tests/install/consumer/host_consumer.cpp" \
  $(pkg-config --cflags --libs corvane_host) -o "$work/pc_host"
"$work/pc_host"

echo "== Debian packages"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null 2>"$work/cpack.log") ||
  fail "cpack failed: $(tail -n 5 "$work/cpack.log")"
for package in libcorvane1 libcorvane-dev corvane-tools; do
  deb=$(ls "$work/deb/${package}_"*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no package $package was made"
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not named $package"
  dpkg-deb -x "$deb" "$work/root"
done
dpkg-deb -c "$(ls "$work/deb/libcorvane1_"*.deb)" >"$work/libs.txt"
grep -q 'libcorvane_a\.so\.1' "$work/libs.txt" || fail "libcorvane1 lacks libcorvane_a.so.1"
grep -q 'libcorvane_b\.so\.1' "$work/libs.txt" || fail "libcorvane1 lacks libcorvane_b.so.1"
if grep -q 'include/' "$work/libs.txt"; then fail "libcorvane1 carries headers"; fi
for package in libcorvane-dev corvane-tools; do
  deb=$(ls "$work/deb/${package}_"*.deb)
  dpkg-deb -f "$deb" Depends | grep -q 'libcorvane1' || fail "$package does not depend on libcorvane1"
done
if [ -n "${filter:-}" ]; then
  dpkg-deb -c "$(ls "$work/deb/corvane-tools_"*.deb)" >"$work/tools.txt"
  grep -q '/usr/lib/cups/filter/rastertocorvane$' "$work/tools.txt" ||
    fail "corvane-tools lacks /usr/lib/cups/filter/rastertocorvane"
  grep -q '/usr/share/ppd/corvane/corvane_a.ppd$' "$work/tools.txt" ||
    fail "corvane-tools lacks the PPDs in /usr/share/ppd/corvane"
fi
lib_dir=$(dirname "$(find "$work/root" -name 'libcorvane_a.so.1' | head -n 1)")
for tool in "$work/root"/usr/bin/*; do
  LD_LIBRARY_PATH="$lib_dir" "$tool" --help >/dev/null || fail "$(basename "$tool") --help failed"
done
echo "== installed files work"
