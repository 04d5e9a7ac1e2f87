#!/bin/sh
# Checks that an image's entry point is the named function and that the code
# it must reach is in the image: the linker drops everything the entry does
# not reach, so a placeholder entry would leave those symbols out.
# usage: check_entry_point.sh <llvm-readobj> <image> <map> <entry symbol> <reached symbol>...
set -eu
readobj=$1
image=$2
map=$3
entry=$4
shift 4
fail() { echo "FAIL $image: $1"; exit 1; }

[ -f "$image" ] || fail "image not built"
[ -f "$map" ] || fail "no linker map"

base=$(sed -n 's/^ *Preferred load address is \([0-9a-fA-F]*\).*/\1/p' "$map")
[ -n "$base" ] || fail "map has no load address"
# Rva+Base of the entry symbol: the map's publics list "section:offset name rva+base object".
address=$(awk -v name="$entry" '$2 == name { print $3; exit }' "$map")
[ -n "$address" ] || fail "entry symbol $entry not in the image"
rva=$(printf '0x%X' $((0x$address - 0x$base)))

entry_rva=$("$readobj" --file-headers "$image" | sed -n 's/^ *AddressOfEntryPoint: *//p' | head -n 1)
[ "$(printf '0x%X' $((entry_rva)))" = "$rva" ] || fail "entry point is $entry_rva, $entry is at $rva"

for symbol in "$@"; do
  grep -q "$symbol" "$map" || fail "$symbol is not reached from the entry"
done
echo "PASS $image: entry $entry at $rva"
