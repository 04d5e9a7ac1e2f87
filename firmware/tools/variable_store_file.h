// The variable store file of OVMF (OVMF_VARS.fd): a firmware volume whose
// first part is the variable store, then the fault-tolerant-write areas.
//
//   | volume header | store header (signature, size, format, state) |
//   | variable | variable | ... | 0xFF ...                              |
//   variable: | header (StartId 0x55AA, State, Attributes, ..., NameSize,
//             |   DataSize, VendorGuid) | name (UCS-2) | data | pad to 4 |
//
// A write in the firmware appends a new copy and marks the old one
// deleted, so a variable's value is its one copy in the ADDED state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/tools/guid.h"

namespace firmware {

struct StoredVariable {
  Guid guid;
  std::u16string name;  // without terminator
  uint32_t attributes = 0;
  std::vector<uint8_t> data;
};

// The live variables in store order.
bool ReadVariableStore(const std::vector<uint8_t>& file, std::vector<StoredVariable>* variables, std::string* error);

// The template file with its store emptied and then holding the given
// variables, everything after the store unchanged.
bool WriteVariableStore(const std::vector<uint8_t>& template_file, const std::vector<StoredVariable>& variables,
                        std::vector<uint8_t>* file, std::string* error);

}  // namespace firmware
