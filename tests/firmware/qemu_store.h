// What the QEMU runs share: a variable store file, the bytes of the boot
// options put into it, and the loader's exit.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "firmware/tools/variable_store_file.h"

namespace qemu_test {

using Bytes = std::vector<uint8_t>;

constexpr int kLoaderExit = 33;  // isa-debug-exit with the report loader's code 0x10

// A copy of Debian's stock variable store (no variable of the boot manager:
// a first boot) as <folder>/vars.fd; returns its path.
std::string CopyStockStore(const std::string& folder);

// The stock store with `variables` added, as <folder>/vars.fd; returns its path.
std::string WriteStore(const std::string& folder, const std::vector<firmware::StoredVariable>& variables);

// A non-volatile, boot-service and runtime variable under the global GUID.
firmware::StoredVariable Global(const std::string& name, const Bytes& data);

// Little-endian bytes of a 16-bit and a 32-bit value.
Bytes U16(uint16_t value);
Bytes U32(uint32_t value);
Bytes Cat(std::initializer_list<Bytes> parts);

// A device-path node of `type` and `subtype` around `body`, and the end node.
Bytes Node(uint8_t type, uint8_t subtype, const Bytes& body);
Bytes End();

// An EFI_LOAD_OPTION: attributes, the description, `path` and `data` as optional data.
Bytes LoadOption(uint32_t attributes, const std::string& description, const Bytes& path, const std::string& data);

}  // namespace qemu_test
