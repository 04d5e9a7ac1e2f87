#!/bin/sh
# make_linux_disk.sh OUT.img CACHE-DIR INIT-SCRIPT
#
# A 128 MiB GPT disk whose EFI system partition boots Debian's Linux through
# systemd-boot: \EFI\BOOT\BOOTX64.EFI is systemd-bootx64.efi, one loader
# entry starts the cloud kernel with an initramfs of busybox, efibootmgr,
# efivar and dmidecode (and their libraries), whose /init is INIT-SCRIPT.
#
# The Debian packages are fetched with `apt-get download` into
# CACHE-DIR/debs once and unpacked with `dpkg-deb -x` into CACHE-DIR/root;
# nothing is installed on the host. Later runs use the cache and need no
# network. Each package file is checked against the size and SHA-256 the
# package index gives for it before it is unpacked.
set -eu
out=$1
init=$3
[ -f "$init" ] || { echo "make_linux_disk.sh: no init script $init" >&2; exit 1; }
mkdir -p "$2"
cache=$(cd "$2" && pwd)  # absolute: the archive is made from inside the initramfs folder

debs=$cache/debs
root=$cache/root
mkdir -p "$debs" "$root"

# The kernel metapackage names the versioned image it depends on.
packages="systemd-boot-efi linux-image-cloud-amd64 busybox-static efibootmgr efivar dmidecode
          libefiboot1 libefivar1 libpopt0 libc6"

# fetch PACKAGE: the cached .deb of PACKAGE, downloaded when missing.
fetch() {
  found=$(find "$debs" -maxdepth 1 -name "${1}_*.deb" | head -n 1)
  if [ -z "$found" ]; then
    (cd "$debs" && apt-get download "$1" >/dev/null 2>&1) ||
      { echo "make_linux_disk.sh: cannot download $1" >&2; exit 1; }
    found=$(find "$debs" -maxdepth 1 -name "${1}_*.deb" | head -n 1)
    verify "$1" "$found"
  fi
  echo "$found"
}

# verify PACKAGE FILE: the file is the one the package index describes.
verify() {
  want=$(apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^SHA256: //p' | head -n 1)
  have=$(sha256sum "$2" | cut -d' ' -f1)
  if [ -z "$want" ] || [ "$want" != "$have" ]; then
    rm -f "$2"
    echo "make_linux_disk.sh: $2 does not match the package index" >&2
    exit 1
  fi
}

for p in $packages; do
  deb=$(fetch "$p")
  stamp=$root/.$(basename "$deb").unpacked
  [ -f "$stamp" ] || { dpkg-deb -x "$deb" "$root" && touch "$stamp"; }
done
kernel_package=$(dpkg-deb -f "$(fetch linux-image-cloud-amd64)" Depends | sed 's/[ ,(].*//')
deb=$(fetch "$kernel_package")
stamp=$root/.$(basename "$deb").unpacked
[ -f "$stamp" ] || { dpkg-deb -x "$deb" "$root" && touch "$stamp"; }

kernel=$(find "$root/boot" -name 'vmlinuz-*-cloud-amd64' | head -n 1)
release=${kernel##*/vmlinuz-}
[ -n "$kernel" ] || { echo "make_linux_disk.sh: no kernel in $kernel_package" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The initramfs: busybox for the shell and its tools, the three programs and
# the shared objects they load, the efivarfs module when the kernel has it
# as a module.
ir=$tmp/initramfs
mkdir -p "$ir/bin" "$ir/sbin" "$ir/lib" "$ir/lib64" "$ir/proc" "$ir/sys" "$ir/dev" "$ir/tmp"
cp "$root/bin/busybox" "$ir/bin/busybox"
for tool in sh mount umount cat echo ls hexdump od dd printf sleep poweroff reboot grep sed head tr cut wc \
            insmod modprobe mkdir test uname dmesg; do
  ln -s busybox "$ir/bin/$tool"
done
for program in efibootmgr efivar dmidecode; do
  found=$(find "$root/bin" "$root/sbin" "$root/usr/bin" "$root/usr/sbin" -maxdepth 1 -name "$program" 2>/dev/null | head -n 1)
  [ -n "$found" ] || { echo "make_linux_disk.sh: no $program" >&2; exit 1; }
  cp "$found" "$ir/bin/$program"
done
# The shared objects the programs need, and the ones those need in turn.
mkdir -p "$ir/lib/x86_64-linux-gnu"
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
pending="$ir/bin/efibootmgr $ir/bin/efivar $ir/bin/dmidecode"
while [ -n "$pending" ]; do
  next=""
  for object in $pending; do
    for lib in $(needed "$object"); do
      [ -f "$ir/lib/x86_64-linux-gnu/$lib" ] && continue
      case $lib in ld-linux-x86-64.so.2) continue ;; esac
      found=$(find "$root/lib" "$root/usr/lib" -name "$lib" 2>/dev/null | head -n 1)
      [ -n "$found" ] || { echo "make_linux_disk.sh: no $lib" >&2; exit 1; }
      cp -L "$found" "$ir/lib/x86_64-linux-gnu/$lib"
      next="$next $ir/lib/x86_64-linux-gnu/$lib"
    done
  done
  pending=$next
done
loader=$(find "$root/lib" "$root/lib64" "$root/usr/lib" -name 'ld-linux-x86-64.so.2' 2>/dev/null | head -n 1)
cp -L "$loader" "$ir/lib64/ld-linux-x86-64.so.2"
module=$(find "$root/lib/modules/$release" -name 'efivarfs.ko*' 2>/dev/null | head -n 1)
if [ -n "$module" ]; then
  case "$module" in
    *.xz) xz -dc "$module" >"$ir/lib/efivarfs.ko" ;;
    *) cp "$module" "$ir/lib/efivarfs.ko" ;;
  esac
fi
cp "$init" "$ir/init"
chmod 755 "$ir/init"
(cd "$ir" && find . | "$root/bin/busybox" cpio -o -H newc >"$tmp/initrd.cpio" 2>/dev/null)
[ -s "$tmp/initrd.cpio" ] || { echo "make_linux_disk.sh: the initramfs archive is empty" >&2; exit 1; }
gzip -1 <"$tmp/initrd.cpio" >"$tmp/initrd.img"

# The EFI system partition.
fat=$tmp/esp.img
truncate -s 0 "$out"
truncate -s 128M "$out"
sgdisk --clear --new=1:2048:+96M --typecode=1:EF00 --change-name=1:ESP "$out" >/dev/null
truncate -s 96M "$fat"
mkfs.vfat -F 32 -n ESP "$fat" >/dev/null
printf 'default linux.conf\ntimeout 0\n' >"$tmp/loader.conf"
printf 'title Debian Linux\nlinux /vmlinuz\ninitrd /initrd.img\noptions console=ttyS0 quiet panic=-1\n' \
  >"$tmp/linux.conf"
mmd -i "$fat" ::/EFI ::/EFI/BOOT ::/loader ::/loader/entries
mcopy -i "$fat" "$root/usr/lib/systemd/boot/efi/systemd-bootx64.efi" ::/EFI/BOOT/BOOTX64.EFI
mcopy -i "$fat" "$kernel" ::/vmlinuz
mcopy -i "$fat" "$tmp/initrd.img" ::/initrd.img
mcopy -i "$fat" "$tmp/loader.conf" ::/loader/loader.conf
mcopy -i "$fat" "$tmp/linux.conf" ::/loader/entries/linux.conf
dd if="$fat" of="$out" bs=512 seek=2048 conv=notrunc status=none
