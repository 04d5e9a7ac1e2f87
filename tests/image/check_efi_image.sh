#!/bin/sh
# Checks a UEFI driver image: PE32+, x86-64, subsystem EFI boot-service driver
# (or the subsystem named as third argument), base relocations present and not
# stripped, no import table, no undefined symbols.
set -eu
readobj=$1
image=$2
subsystem=${3:-IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER (0xB)}
fail() { echo "FAIL $image: $1"; exit 1; }

[ -f "$image" ] || fail "image not built"
headers=$("$readobj" --file-headers "$image")
field() { echo "$headers" | sed -n "s/^ *$1: *//p" | head -n 1; }

echo "$headers" | grep -q 'Machine: IMAGE_FILE_MACHINE_AMD64' || fail "machine is not x86-64"
[ "$(field Magic)" = "0x20B" ] || fail "not PE32+"
echo "$headers" | grep -qF "Subsystem: $subsystem" || fail "subsystem is not $subsystem"
echo "$headers" | grep -q 'IMAGE_FILE_RELOCS_STRIPPED' && fail "relocations stripped"
[ "$(field ImportTableSize)" = "0x0" ] || fail "has an import table"
[ "$(field AddressOfEntryPoint)" != "0x0" ] || fail "no entry point"

relocs=$("$readobj" --coff-basereloc "$image")
# The drivers hold pointer tables and so must carry their relocations; a
# small application may hold no absolute address at all and has none.
if [ $# -lt 3 ]; then
  [ "$(field BaseRelocationTableSize)" != "0x0" ] || fail "no base relocations"
  echo "$relocs" | grep -q 'Type: DIR64' || fail "no 64-bit base relocation entries"
fi
echo "$relocs" | grep -v -E 'Type: (DIR64|ABSOLUTE)' | grep -q 'Type:' && fail "unexpected relocation type"

# The linker refuses undefined symbols; an image carries no symbol table, so
# also make sure it names no DLL.
"$readobj" --coff-imports "$image" | grep -q 'Import {' && fail "imports a DLL"
echo "PASS $image"
