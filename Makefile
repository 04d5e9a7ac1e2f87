# Top-level commands. `make test` installs what a fresh Debian machine lacks,
# builds the firmware images and the host programs, and runs every test.

JOBS ?= $(shell nproc)
HOST_DIR := build/host
EFI_DIR := build/efi

# Debian packages the builds and tests need.
PACKAGES := clang lld llvm cmake ninja-build g++ libgtest-dev libgmock-dev \
            nlohmann-json3-dev libpng-dev dmidecode acpica-tools

.PHONY: all deps efi host test run clean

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

test: efi host
	ctest --test-dir $(HOST_DIR) -j $(JOBS) --output-on-failure --timeout 600

# Boots the reference board in the emulator and shows what a person would see;
# the outputs go to out/<scenario>/. The default scenario is an installed
# operating system; `make run SCENARIO=first-boot` boots from an empty store.
SCENARIO ?= installed-os
run: host
	$(HOST_DIR)/emulator/program/bootemu --board boards/reference \
	  --scenario boards/reference/scenarios/$(SCENARIO).json --out out/$(SCENARIO)

clean:
	rm -rf build
