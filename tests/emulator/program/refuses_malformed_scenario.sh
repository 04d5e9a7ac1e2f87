#!/bin/sh
# A scenario file with a mistake: the program stops before booting and says
# which file, which member and what is wrong.
set -eu
bootemu=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
printf '{"name": "typo", "boots": [{"keys": [{"time_ms": 10, "key": "F13"}]}]}\n' >"$dir/typo.json"
if "$bootemu" --scenario "$dir/typo.json" --out "$dir/out" >"$dir/stdout" 2>"$dir/stderr"; then
  echo "FAIL: bootemu accepted a malformed scenario"
  exit 1
fi
grep -q "typo.json: boots\[0\].keys\[0\].key: unknown key \"F13\"" "$dir/stderr" || {
  echo "FAIL: unclear error:"
  cat "$dir/stderr"
  exit 1
}
[ ! -e "$dir/out" ] || { echo "FAIL: outputs written for a refused scenario"; exit 1; }
echo "bootemu refused the malformed scenario"
