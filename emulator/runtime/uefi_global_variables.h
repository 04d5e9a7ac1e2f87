// The names UEFI defines under EFI_GLOBAL_VARIABLE_GUID: firmware that
// locks that namespace at the end of DXE takes only these names from then on.
#pragma once

#include <string_view>

namespace emulator {

// True for a fixed name ("BootOrder", "Timeout", ...) and for the numbered
// forms with four hexadecimal digits ("Boot0001", "Driver00A0", "Key0000",
// "PlatformRecovery0000", "SysPrep0001").
bool IsUefiGlobalVariableName(std::u16string_view name);

}  // namespace emulator
