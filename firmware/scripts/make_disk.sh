#!/bin/sh
# make_disk.sh OUT.img LOADER.efi [DISK-GUID PARTITION-GUID]
#
# A 64 MiB disk with a GPT (written by sgdisk) and one EFI system partition
# (FAT, from LBA 2048, 32 MiB) holding the loader as the removable-media
# default \EFI\BOOT\BOOTX64.EFI and as \EFI\TEST\LOADER.EFI. The GUIDs are
# fixed so that a test can name the partition in a short-form HD() path.
set -eu
out=$1
loader=$2
disk_guid=${3:-6A2F1D7C-3B8E-4C55-9E41-0D7B5A3C2E10}
part_guid=${4:-3F1E2D4C-5B6A-4978-8695-A4B3C2D1E0F9}
[ -f "$loader" ] || { echo "make_disk.sh: no loader $loader" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fat=$tmp/esp.img
truncate -s 0 "$out"
truncate -s 64M "$out"
sgdisk --clear --disk-guid="$disk_guid" --new=1:2048:+32M --typecode=1:EF00 \
       --partition-guid=1:"$part_guid" --change-name=1:ESP "$out" >/dev/null
truncate -s 32M "$fat"
mkfs.vfat -F 16 -n ESP "$fat" >/dev/null
mmd -i "$fat" ::/EFI ::/EFI/BOOT ::/EFI/TEST
mcopy -i "$fat" "$loader" ::/EFI/BOOT/BOOTX64.EFI
mcopy -i "$fat" "$loader" ::/EFI/TEST/LOADER.EFI
dd if="$fat" of="$out" bs=512 seek=2048 conv=notrunc status=none
