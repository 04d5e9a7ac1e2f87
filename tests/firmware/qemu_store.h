// What the QEMU runs share: a variable store file and the loader's exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qemu_test {

constexpr int kLoaderExit = 33;  // isa-debug-exit with the report loader's code 0x10

// A copy of Debian's stock variable store (no variable of the boot manager:
// a first boot) as <folder>/vars.fd; returns its path.
std::string CopyStockStore(const std::string& folder);

// Little-endian bytes of a 16-bit value.
std::vector<uint8_t> U16(uint16_t value);

}  // namespace qemu_test
