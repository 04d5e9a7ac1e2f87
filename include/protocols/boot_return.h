// BOOT_RETURN_PROTOCOL: installed on a new handle each time a boot attempt
// comes back to the boot manager. The interface is one byte, shared by all
// the handles: the type of the latest return.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID BOOT_RETURN_PROTOCOL_GUID = {
    0xA26BB081, 0x65BC, 0x4A2E, {0x8A, 0xE1, 0xC8, 0xCC, 0x15, 0xE7, 0x1C, 0x26}};

constexpr UINT8 BOOT_RETURN_TYPE_NONE = 0;
constexpr UINT8 BOOT_RETURN_TYPE_UEFI = 1;
constexpr UINT8 BOOT_RETURN_TYPE_LEGACY = 2;

// "BootState": present while a boot this driver started has not come back.
inline constexpr EFI_GUID BOOT_STATE_VARIABLE_GUID = {
    0x60B5E939, 0x0FCF, 0x4227, {0xBA, 0x83, 0x6B, 0xBE, 0xD4, 0x5B, 0xC0, 0xE3}};
