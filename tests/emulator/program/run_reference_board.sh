#!/bin/sh
# Boots the reference board and checks what a person would get.
set -eu
bootemu=$1
board=$2
out=$3
rm -rf "$out"
"$bootemu" --board "$board" --out "$out" >"$out.stdout" 2>&1 || {
  cat "$out.stdout"
  exit 1
}
fail() {
  echo "FAIL: $*"
  cat "$out.stdout"
  exit 1
}
grep -q '^boot 1: ' "$out.stdout" || fail "no summary of boot 1"
grep -q 'images started: .*BootManagerDriver' "$out.stdout" || fail "BootManagerDriver was not started"
for boot in boot-1; do
  for file in summary.txt boot-log.txt screen.txt transcript.txt variables-before.txt variables-after.txt \
              leaks.txt datahub.txt smbios.bin; do
    [ -f "$out/$boot/$file" ] || fail "$boot/$file missing"
  done
  grep -q 'image-start: BootManagerDriver' "$out/$boot/boot-log.txt" || fail "$boot: boot log without driver start"
  grep -q 'variables;' "$out/$boot/variables-after.txt" || fail "$boot: variable store not dumped"
done
if command -v dmidecode >/dev/null 2>&1; then
  grep -q 'BIOS Information' "$out/boot-1/smbios.txt" || fail "dmidecode output missing"
fi
echo "bootemu wrote the outputs of the boot"
