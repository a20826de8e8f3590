#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: check_processor_builds.sh OBJECT...
# The objects of the processor-specific builds (the span coder's and the
# split's AVX files) must keep all they compile to themselves. A function,
# template instantiation or inline variable with external linkage that such
# a file compiles is a weak definition (a COMDAT copy), and the linker keeps
# one copy of it among every file that defines it: it may keep the AVX one,
# which the baseline code then calls on a processor without AVX. Any weak or
# unique definition in these objects fails the check, and so does a static
# initialiser, which runs on every processor when the library loads.
# Build the objects without optimisation, so that nothing is inlined away.
# Exits 1 with the offending symbols, 2 when an object cannot be read.
set -u
if [ "$#" -eq 0 ]; then
  echo "usage: check_processor_builds.sh OBJECT..." >&2
  exit 2
fi
failed=0
for object in "$@"; do
  if ! symbols=$(nm -C --defined-only "$object") || ! sections=$(readelf -S -W "$object"); then
    echo "cannot read $object" >&2
    exit 2
  fi
  # nm's types W and V (weak), their lower-case forms, and u (unique global).
  # DW.ref.__gxx_personality_v0, the exception tables' pointer to the
  # runtime's personality routine, is data that every file shares alike.
  shared=$(printf '%s\n' "$symbols" |
    awk 'NF >= 3 && $2 ~ /^[WwVvu]$/ && $3 != "DW.ref.__gxx_personality_v0"')
  if [ -n "$shared" ]; then
    echo "$object defines copies that other files may share:"
    printf '%s\n' "$shared" | sed 's/^/  /'
    failed=1
  fi
  if printf '%s\n' "$sections" | grep -Eq '[.](init_array|ctors)([. ]|$)'; then
    echo "$object has a static initialiser, which runs on every processor"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "Everything a processor-specific file compiles must have internal linkage: put it in an"
  echo "unnamed namespace, and call no inline function or template with external linkage."
  exit 1
fi
echo "processor-specific builds keep to themselves: $#"
