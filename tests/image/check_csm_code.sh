#!/bin/sh
# Checks that the legacy boot code is in the image with CSM support and left
# out of the image without it: each named function must be in the first
# linker map and in no way in the second.
# usage: check_csm_code.sh <map with CSM support> <map without> <function>...
set -eu
with=$1
without=$2
shift 2
fail() { echo "FAIL: $1"; exit 1; }

[ -f "$with" ] || fail "no linker map $with"
[ -f "$without" ] || fail "no linker map $without"
for function in "$@"; do
  grep -q "?$function@bootmanager@@" "$with" || fail "$function is not in the image with CSM support"
  if grep -q "?$function@bootmanager@@" "$without"; then fail "$function is in the image without CSM support"; fi
done
echo "PASS: $# legacy boot functions only in the image with CSM support"
