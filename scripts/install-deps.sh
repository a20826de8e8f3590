#!/bin/sh
# Installs the Debian packages the project builds, tests and benchmarks
# with. Does nothing when they are all present already.
set -eu
packages="cmake ninja-build g++ clang libclang-rt-14-dev clang-format pkg-config \
libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libtiff-dev"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -z "$missing" ]; then
  exit 0
fi
echo "installing:$missing"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
