#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Usage: check_spdx.sh SOURCE_DIR
# Every source file, script and CMake file of the project names its license
# in an SPDX line within its first three lines.
set -eu
root=$1
missing=$(find "$root" \( -path "$root/build*" -o -path "$root/.git" -o -path '*/corpus' \) -prune -o \
  -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \
  -o -name '*.sh' -o -name '*.py' -o -name '*.cmake' -o -name CMakeLists.txt \) -print |
  while read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: Apache-2.0' || echo "$file"
  done)
if [ -n "$missing" ]; then
  echo "files without an SPDX line (add '// SPDX-License-Identifier: Apache-2.0' or '# ...'):"
  echo "$missing"
  exit 1
fi
echo "every source names its license"
