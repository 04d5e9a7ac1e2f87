// Marker protocols (null interfaces) that the console code tests only for
// presence.
#pragma once

#include "uefi/base_types.h"

// On input devices that may be plugged in and out while the firmware runs.
inline constexpr EFI_GUID HOT_PLUG_DEVICE_GUID = {
    0x220AC432, 0x1D43, 0x49E5, {0xA7, 0x4F, 0x4C, 0x9D, 0xA6, 0x7A, 0xD2, 0x3B}};
// On a graphics output already driven by the legacy video driver.
inline constexpr EFI_GUID LEGACY_VIDEO_OUTPUT_GUID = {
    0xB79F5BEE, 0x2727, 0x48D3, {0x89, 0x06, 0xE5, 0xFB, 0x1F, 0x4B, 0x33, 0x29}};
// On the image handles of the legacy video driver.
inline constexpr EFI_GUID LEGACY_VIDEO_DRIVER_GUID = {
    0x2E3044AC, 0x879F, 0x490F, {0x97, 0x60, 0xBB, 0xDF, 0xAF, 0x69, 0x5F, 0x50}};
