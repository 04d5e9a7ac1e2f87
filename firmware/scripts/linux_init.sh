#!/bin/sh
# /init of the test initramfs: shows on the serial console what Linux sees
# of the firmware, between marker lines a test can find, then acts on the
# request the test left in the variable LinuxTestAction of the vendor GUID
# below and ends the machine.
#
#   ==== BEGIN <what>  ...output...  ==== END <what>
#
# Requests (the variable's text; anything else is ignored):
#   bootnext  make the "Internal Shell" option the next boot's and reboot
#   setup     the same BootNext, and ask the firmware for its setup on the
#             next boot (which comes first), and reboot
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
[ -f /lib/efivarfs.ko ] && insmod /lib/efivarfs.ko 2>/dev/null
mount -t efivarfs efivarfs /sys/firmware/efi/efivars

vars=/sys/firmware/efi/efivars
global=8be4df61-93ca-11d2-aa0d-00e098032b8c
test_vendor=5b0a6ae2-7e6c-4c4d-9f1e-3a8d2b6c4e17

# section NAME COMMAND...: the command's output between marker lines.
section() {
  section_name=$1
  shift
  echo "==== BEGIN $section_name"
  "$@" 2>&1
  echo "==== END $section_name"
}

# The bytes of a variable without its four attribute bytes, in hex.
value_hex() {
  [ -f "$vars/$1" ] && dd if="$vars/$1" bs=1 skip=4 2>/dev/null | hexdump -v -e '1/1 "%02X"'
  echo
}

# The console variables, persistent and of this boot, in hex.
consoles() {
  for console in ConIn ConOut ErrOut ConInDev ConOutDev ErrOutDev; do
    echo "$console $(value_hex $console-$global)"
  done
}

# Every ACPI table: signature, size and OEM table id, the 64 bytes from the
# start (the FADT's Preferred_PM_Profile is at offset 45) and, for the
# secondary tables, every byte.
acpi_tables() {
  for file in /sys/firmware/acpi/tables/*; do
    [ -f "$file" ] || continue
    table=${file##*/}
    echo "TABLE $table $(wc -c <"$file") $(dd if="$file" bs=1 skip=16 count=8 2>/dev/null | tr -c 'A-Za-z0-9_' ' ')"
    case $table in
      SSDT*) hexdump -v -e '32/1 "%02X" "\n"' "$file" ;;
      *) hexdump -v -e '32/1 "%02X" "\n"' -n 64 "$file" ;;
    esac
  done
}

echo "==== LINUX UP $(uname -r)"
section efibootmgr efibootmgr -v
section bootcurrent value_hex BootCurrent-$global
section efivar efivar -l
section consoles consoles
section dmidecode dmidecode
section acpi acpi_tables

# The number of the "Internal Shell" option.
shell_option() {
  efibootmgr | sed -n 's/^Boot\([0-9A-Fa-f]\{4\}\)[* ] Internal Shell.*/\1/p' | head -n 1
}

action=$(value_hex LinuxTestAction-$test_vendor)
case $action in
  626F6F746E657874) # "bootnext"
    section request efibootmgr -n "$(shell_option)"
    ;;
  7365747570) # "setup"
    section bootnext efibootmgr -n "$(shell_option)"
    # What `systemctl reboot --firmware-setup` writes: EFI_OS_INDICATIONS_BOOT_TO_FW_UI,
    # non-volatile with boot-service and runtime access.
    # efivarfs takes a variable in one write: attributes, then the value.
    printf '\007\000\000\000\001\000\000\000\000\000\000\000' >/tmp/osindications
    dd if=/tmp/osindications of=$vars/OsIndications-$global bs=12 count=1 2>/dev/null
    section request value_hex OsIndications-$global
    ;;
esac
sync
# A request needs the next boot; otherwise the machine is switched off
# (QEMU exits with status 0 either way when run with -no-reboot).
case $action in
  626F6F746E657874 | 7365747570) echo "==== LINUX REBOOT"; reboot -f ;;
  *) echo "==== LINUX POWER OFF"; poweroff -f ;;
esac
