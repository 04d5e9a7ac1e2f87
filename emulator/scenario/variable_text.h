// Readable forms of the values of the UEFI global variables, for the
// variable-store dumps a person reads: a Boot#### option with its
// description and device paths as text, a boot order as option names, a
// console variable as its device-path instances, and so on.
#pragma once

#include <string>

#include "emulator/runtime/variable_store.h"

namespace emulator {

// A VariableDecoder (variable_dump.h): the lines for a value it knows, ""
// for one it does not know or that does not parse (the dump shows the bytes).
std::string DecodeGlobalVariable(const Variable& variable);

// The lines for an EFI_LOAD_OPTION value: attributes, description, each
// device path as text, optional data; "" when it does not parse.
std::string DescribeLoadOption(std::span<const UINT8> value);

}  // namespace emulator
