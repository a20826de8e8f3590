#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages the project builds, tests and benchmarks
# with. Does nothing when they are all present already.
#   scripts/install-deps.sh              the native build's packages
#   scripts/install-deps.sh --platforms  and the cross builds' as well:
#                                        Windows (mingw-w64, wine64) and
#                                        64-bit ARM Linux (cross g++, qemu-user)
set -eu
packages="cmake ninja-build g++ clang libclang-rt-14-dev clang-format pkg-config libgtest-dev \
libgmock-dev libbenchmark-dev libpng-dev libtiff-dev python3 abigail-tools dpkg-dev \
liblcms2-dev libpappl-dev libcups2-dev libjpeg-dev cups-ipp-utils ghostscript \
libjpeg62-turbo-dev cups-client cups-daemon cups-server-common chromium argyll netpbm"
# chromium: the printer application's tests render its web pages headless.
# cups-daemon and cups-server-common: the CUPS filter's tests run a private
# cupsd of their own (on a loopback port, in a temporary folder); nothing
# else of the cups package, whose filters are not needed for raster jobs.
# argyll and netpbm: scripts/argyll-round-trip.sh, the calibration round
# trip of docs/calibration.md (not run by the tests).
# The cross builds build GoogleTest from the googletest package's sources.
platform_packages="g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
g++-aarch64-linux-gnu qemu-user googletest"
case "${1:-}" in
  "") ;;
  --platforms) packages="$packages $platform_packages" ;;
  *)
    echo "usage: $0 [--platforms]" >&2
    exit 2
    ;;
esac
missing=""
for p in $packages; do
  # dpkg -s succeeds for a removed package whose configuration files remain.
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $p"
done
if [ -z "$missing" ]; then
  exit 0
fi
echo "installing:$missing"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
$sudo apt-get -o DPkg::Lock::Timeout=600 update
# The lock timeout waits for another installation on the same machine.
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout=600 $missing
