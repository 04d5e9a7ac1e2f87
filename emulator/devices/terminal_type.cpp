/*
 * Maps terminal types to their vendor GUIDs and back, using the forward mapping for both
 * directions so the two cannot disagree.
 */
#include "emulator/devices/terminal_type.h"

#include "uefi/terminal_device_path.h"

namespace emulator {

const EFI_GUID& TerminalTypeGuid(TerminalType type) {
  switch (type) {
    case TerminalType::Vt100:
      return EFI_VT_100_GUID;
    case TerminalType::Vt100Plus:
      return EFI_VT_100_PLUS_GUID;
    case TerminalType::VtUtf8:
      return EFI_VT_UTF8_GUID;
    case TerminalType::PcAnsi:
      break;
  }
  return EFI_PC_ANSI_GUID;
}

std::optional<TerminalType> TerminalTypeOf(const EFI_GUID& guid) {
  // A new type must be added to this list too, or its GUID will not be recognised.
  for (TerminalType type :
       {TerminalType::PcAnsi, TerminalType::Vt100, TerminalType::Vt100Plus, TerminalType::VtUtf8})
    if (TerminalTypeGuid(type) == guid) return type;
  return std::nullopt;
}

}  // namespace emulator
