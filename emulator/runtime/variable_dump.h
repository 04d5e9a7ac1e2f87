// The variable store as people read it, and the texts the boot log uses for
// variable writes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "emulator/runtime/variable_store.h"

namespace emulator {

// "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
std::string GuidText(const EFI_GUID& guid);
// "NV+BS+RT"; bits without a letter pair show as hex ("BS+0x100"), 0 as "-".
std::string AttributeText(UINT32 attributes);
// Printable ASCII as it is, anything else as \uXXXX.
std::string NameText(std::u16string_view name);
// One line for a SetVariable call:
// "SetVariable Boot0001 8BE4DF61-... NV+BS+RT 62 bytes: EFI_SUCCESS"
std::string WriteText(const VariableWrite& write);
// "EFI_SUCCESS", "EFI_NOT_FOUND", ...; unknown codes in hex.
std::string StatusText(EFI_STATUS status);

// Turns a variable's value into readable lines (a load option, a boot order,
// ...) or answers "" for a value it does not know; the dump then shows the
// bytes only.
using VariableDecoder = std::function<std::string(const Variable&)>;

// Every variable in walk order: name, GUID, attributes, size, then the value
// as hex and ASCII, then whatever the decoder makes of it.
std::string DumpVariableStore(const VariableStore& store, const VariableDecoder& decoder = {});

}  // namespace emulator
