#!/bin/sh
# Installs the Debian packages the project builds, tests and benchmarks
# with. Does nothing when they are all present already.
set -eu
packages="cmake ninja-build g++ clang libclang-rt-14-dev clang-format pkg-config libgtest-dev \
libgmock-dev libbenchmark-dev libpng-dev libtiff-dev python3 abigail-tools dpkg-dev \
liblcms2-dev libpappl-dev libcups2-dev libjpeg-dev cups-ipp-utils ghostscript \
libjpeg62-turbo-dev"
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
$sudo apt-get update
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
