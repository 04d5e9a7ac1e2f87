# Top-level commands. `make test` installs what a fresh Debian machine lacks,
# builds the firmware images and the host programs, and runs every test.

JOBS ?= $(shell nproc)
HOST_DIR := build/host
EFI_DIR := build/efi
FUZZ_DIR := build/fuzz
BENCH_DIR := build/bench
# `make bench`: QEMU runs of each firmware for the real boot time.
BENCH_QEMU_RUNS ?= 10
# `make fuzz`: seconds per target, and how many targets run at once.
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 6

# Debian packages the builds and tests need.
PACKAGES := clang lld llvm cmake ninja-build g++ libgtest-dev libgmock-dev \
            nlohmann-json3-dev libpng-dev dmidecode acpica-tools \
            qemu-system-x86 ovmf mtools dosfstools gdisk liblzma-dev libclang-rt-dev

.PHONY: all deps efi host fuzz-build fuzz-smoke fuzz test bench sweep run clean

all: efi host

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" -eq 0 ] || echo sudo ); \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing; \
	fi

# Configuring every time is cheap and picks up folders that gained a CMakeLists.txt.
efi: deps
	cmake -S . -B $(EFI_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/efi-toolchain.cmake >/dev/null
	cmake --build $(EFI_DIR) -j $(JOBS)

host: deps
	cmake -S . -B $(HOST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(HOST_DIR) -j $(JOBS)

# The fuzz targets: clang++ with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (libclang-rt-dev holds the fuzzer's runtime).
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DFUZZ_BUILD=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets

# A few seconds of every fuzz target over its seeds; a finding fails it.
fuzz-smoke: fuzz-build
	ctest --test-dir $(FUZZ_DIR) -L fuzz -j $(JOBS) --output-on-failure

# Every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time; the figures and
# any finding are in build/fuzz/fuzz-runs/<target>/.
fuzz: fuzz-build
	@ls $(FUZZ_DIR)/fuzz/*_fuzz | xargs -P $(FUZZ_JOBS) -I{} sh -c \
	  't={}; n=$$(basename $$t _fuzz); fuzz/run_fuzz_target.sh $$t fuzz/corpus/$$n $(FUZZ_DIR)/fuzz-runs/$$n $(FUZZ_SECONDS)'

test: efi host fuzz-build
	ctest --test-dir $(HOST_DIR) -j $(JOBS) --output-on-failure --timeout 600
	ctest --test-dir $(FUZZ_DIR) -L fuzz -j $(JOBS) --output-on-failure

# Benchmarks, never tests: instruction counts of emulated boots under
# callgrind (an optimised build without sanitizers in build/bench), their
# growth with the store, the options and the handles, image sizes and the
# real boot time in QEMU; the figures go to bench/REPORT.md.
bench: PACKAGES += valgrind python3
bench: deps efi
	cmake -S . -B $(BENCH_DIR) -G Ninja -DBENCH_BUILD=ON >/dev/null
	cmake --build $(BENCH_DIR) -j $(JOBS) --target bootbench ovmf-patch ovmf-vars
	python3 bench/run_bench.py --qemu-runs $(BENCH_QEMU_RUNS) --jobs $(JOBS)

# The long robustness runs: the fault sweeps at every n (each reference and
# legacy-csm boot again with its n-th allocation failing; `make test` plays
# every 7th n of the reference boots and every 17th of the legacy ones) and
# 10,000 boot-loop passes of every soak (`make test`: fewer where a pass is dear).
sweep: host
	SWEEP_STRIDE=1 SOAK_PASSES=10000 ctest --test-dir $(HOST_DIR) -R 'BootFaultSweep|BootLoopSoak' -j $(JOBS) \
	  --output-on-failure --timeout 3600

# Boots a board in the emulator and shows what a person would see; the
# outputs go to out/<scenario>/. The default is the reference board with an
# installed operating system; `make run SCENARIO=first-boot` boots it from an
# empty store, `make run BOARD=legacy-csm SCENARIO=legacy-first` a board with
# a CSM.
BOARD ?= reference
SCENARIO ?= installed-os
run: host
	$(HOST_DIR)/emulator/program/bootemu --board boards/$(BOARD) \
	  --scenario boards/$(BOARD)/scenarios/$(SCENARIO).json --out out/$(SCENARIO)

clean:
	rm -rf build
