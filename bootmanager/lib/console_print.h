// Formatted text on the system table's console output.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// Formats into a 640-byte buffer (319 characters and the terminator; longer
// text is cut) and writes it with the console output's OutputString when the
// system table has one. Returns the characters formatted, terminator included.
UINTN ConsolePrint(const CHAR16* format, ...);

}  // namespace bootmanager
