// Marker protocols (null interfaces) on the text devices that belong to the
// platform console: the console splitter aggregates the text input of every
// handle with EFI_CONSOLE_IN_DEVICE_GUID and the text output of every handle
// with EFI_CONSOLE_OUT_DEVICE_GUID or EFI_STANDARD_ERROR_DEVICE_GUID.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID EFI_CONSOLE_IN_DEVICE_GUID = {
    0xD3B36F2B, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID EFI_CONSOLE_OUT_DEVICE_GUID = {
    0xD3B36F2C, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID EFI_STANDARD_ERROR_DEVICE_GUID = {
    0xD3B36F2D, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
