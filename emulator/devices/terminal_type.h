// The terminal types a serial console can speak, named by the vendor node
// that ends the terminal's device path.
#pragma once

#include <optional>

#include "uefi/base_types.h"

namespace emulator {

enum class TerminalType { PcAnsi, Vt100, Vt100Plus, VtUtf8 };

const EFI_GUID& TerminalTypeGuid(TerminalType type);
std::optional<TerminalType> TerminalTypeOf(const EFI_GUID& guid);

}  // namespace emulator
