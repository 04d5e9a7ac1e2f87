#!/bin/bash
# benchmark.sh [RUNS]   (from the repository root, after `make efi host`)
#
# Time from QEMU's start to the report loader's first line on the debug
# console, with Debian's stock OVMF code image and with ours (BootManagerDriver
# in place of the stock BDS, the loader under the "Internal Shell" file name),
# both on the same SATA disk whose ESP holds the loader as BOOTX64.EFI and
# both from a store holding only "Timeout" 0. Prints each run, the means and
# their ratio. Not a test: nothing here passes or fails.
set -euo pipefail
runs=${1:-5}
limit=120
root=$(cd "$(dirname "$0")/../.." && pwd)
host=$root/build/host/firmware
efi=$root/build/efi
ovmf=/usr/share/OVMF
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$host/ovmf-patch" --code "$ovmf/OVMF_CODE.fd" --out "$work/ours.fd" --bds "$efi/BootManagerDriver.efi" \
  --app C57AD6B7-0515-40A8-9D21-551652854E37="$efi/ReportLoader.efi"
"$root/firmware/scripts/make_disk.sh" "$work/disk.img" "$efi/ReportLoader.efi"
"$host/ovmf-vars" write "$ovmf/OVMF_VARS.fd" "$work/timeout0.fd" \
  8BE4DF61-93CA-11D2-AA0D-00E098032B8C:Timeout:7:0000

# One run: prints the seconds to the first report, or "timeout".
run_once() {
  local code=$1
  cp "$work/timeout0.fd" "$work/vars.fd"
  : > "$work/debug.log"
  local start end
  start=$(date +%s%N)
  qemu-system-x86_64 -machine q35 -accel tcg -m 512 -net none -nographic -no-reboot -monitor none -serial null \
    -drive if=pflash,format=raw,readonly=on,file="$code" -drive if=pflash,format=raw,file="$work/vars.fd" \
    -debugcon file:"$work/debug.log" -global isa-debugcon.iobase=0x402 \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -drive file="$work/disk.img",format=raw,if=none,id=sata0,snapshot=on -device ide-hd,drive=sata0,bus=ide.0 \
    </dev/null >/dev/null 2>&1 &
  local pid=$!
  while ! grep -q "LOADER BEGIN" "$work/debug.log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || [ $(( ($(date +%s%N) - start) / 1000000000 )) -ge $limit ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      echo timeout
      return
    fi
    sleep 0.02
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }'
}

declare -A total=([stock]=0 [ours]=0) count=([stock]=0 [ours]=0)
for i in $(seq 1 "$runs"); do
  for which in stock ours; do
    code=$ovmf/OVMF_CODE.fd
    [ "$which" = ours ] && code=$work/ours.fd
    t=$(run_once "$code")
    if [ "$t" = timeout ]; then
      echo "run $i $which: no report within $limit s"
    else
      echo "run $i $which: $t s"
      total[$which]=$(awk -v a="${total[$which]}" -v b="$t" 'BEGIN { print a + b }')
      count[$which]=$((count[$which] + 1))
    fi
  done
done
for which in stock ours; do
  if [ "${count[$which]}" -eq 0 ]; then
    echo "$which: no run reached the loader"
    exit 0
  fi
done
awk -v s="${total[stock]}" -v sn="${count[stock]}" -v o="${total[ours]}" -v on="${count[ours]}" 'BEGIN {
  printf "stock OVMF: %.2f s mean of %d\nours:       %.2f s mean of %d\nratio ours/stock: %.2f\n",
         s / sn, sn, o / on, on, (o / on) / (s / sn) }'
