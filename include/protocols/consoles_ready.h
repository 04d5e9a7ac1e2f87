// The consoles-ready signal: a protocol GUID installed, with no interface, on
// a new handle once the boot manager has connected the consoles. Drivers that
// wait for the consoles register a protocol notification on it.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID CONSOLES_READY_PROTOCOL_GUID = {
    0x4650C401, 0x93F1, 0x4AEB, {0xB8, 0x7D, 0xC8, 0x20, 0x4C, 0x04, 0x7D, 0xEC}};
