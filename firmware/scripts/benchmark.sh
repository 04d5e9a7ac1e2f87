#!/bin/bash
# benchmark.sh [RUNS]   (from the repository root, after `make efi host`;
#                        TOOLS=DIR takes ovmf-patch and ovmf-vars from DIR)
#
# Time from QEMU's start to the report loader's first line on the debug
# console, with Debian's stock OVMF code image and with ours (BootManagerDriver
# in place of the stock BDS, the loader under the "Internal Shell" file name),
# both on the same SATA disk whose ESP holds the loader as BOOTX64.EFI and
# both from a store that started with only "Timeout" 0 and then went through
# one untimed boot of the same firmware (so that first-boot work, such as the
# reset for grown memory-type statistics, is not timed). Prints each run, the
# means and their ratio (the last line, "ratio ours/stock: R", is what
# `make bench` reads). Not a test: nothing here passes or fails.
set -euo pipefail
runs=${1:-5}
limit=120
root=$(cd "$(dirname "$0")/../.." && pwd)
host=${TOOLS:-$root/build/host/firmware}
efi=$root/build/efi
ovmf=/usr/share/OVMF
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$host/ovmf-patch" --code "$ovmf/OVMF_CODE.fd" --out "$work/ours.fd" --bds "$efi/BootManagerDriver.efi" \
  --app C57AD6B7-0515-40A8-9D21-551652854E37="$efi/ReportLoader.efi"
"$root/firmware/scripts/make_disk.sh" "$work/disk.img" "$efi/ReportLoader.efi"
"$host/ovmf-vars" write "$ovmf/OVMF_VARS.fd" "$work/timeout0.fd" \
  8BE4DF61-93CA-11D2-AA0D-00E098032B8C:Timeout:7:0000

qemu() {
  local code=$1 vars=$2
  timeout "$limit" qemu-system-x86_64 -machine q35 -accel tcg -m 512 -net none -nographic -no-reboot \
    -monitor none -serial null \
    -drive if=pflash,format=raw,readonly=on,file="$code" -drive if=pflash,format=raw,file="$vars" \
    -debugcon file:"$work/debug.log" -global isa-debugcon.iobase=0x402 \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
    -drive file="$work/disk.img",format=raw,if=none,id=sata0,snapshot=on -device ide-hd,drive=sata0,bus=ide.0 \
    </dev/null >/dev/null 2>&1
}

# The untimed boot: QEMU is started again after each reset, up to three times.
settle() {
  local code=$1 vars=$2
  cp "$work/timeout0.fd" "$vars"
  for _ in 1 2 3; do
    local status=0
    qemu "$code" "$vars" || status=$?
    [ "$status" -eq 0 ] || break
  done
}

# One run: prints the seconds to the first report, or "timeout".
run_once() {
  local code=$1 base=$2
  cp "$base" "$work/vars.fd"
  : > "$work/debug.log"
  local start end
  start=$(date +%s%N)
  qemu "$code" "$work/vars.fd" &
  local pid=$!
  while ! grep -q "LOADER BEGIN" "$work/debug.log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo timeout
      return
    fi
    sleep 0.02
  done
  end=$(date +%s%N)
  wait "$pid" 2>/dev/null || true
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }'
}

settle "$ovmf/OVMF_CODE.fd" "$work/stock-vars.fd"
settle "$work/ours.fd" "$work/ours-vars.fd"

# Interleaved: each run times both firmwares, and the one that goes first
# alternates, so that a drift of the machine's speed weighs on both alike.
declare -A total=([stock]=0 [ours]=0) count=([stock]=0 [ours]=0)
for i in $(seq 1 "$runs"); do
  order="stock ours"
  [ $((i % 2)) -eq 0 ] && order="ours stock"
  for which in $order; do
    code=$ovmf/OVMF_CODE.fd
    [ "$which" = ours ] && code=$work/ours.fd
    t=$(run_once "$code" "$work/$which-vars.fd")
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
