// String ids of the SMBIOS string package that code refers to by role; the
// tables name the others by number beside their field.
#pragma once

#include "uefi/hii.h"

namespace platformdata {

constexpr EFI_STRING_ID STR_MISC_LANGUAGE_NAME = 1;
constexpr EFI_STRING_ID STR_MISC_BIOS_VERSION = 2;
constexpr EFI_STRING_ID STR_MISC_BIOS_RELEASE_DATE = 3;
constexpr EFI_STRING_ID STR_MISC_BASE_BOARD_VERSION = 7;
constexpr EFI_STRING_ID STR_MISC_SYSTEM_SLOT_PEG = 84;
constexpr EFI_STRING_ID STR_MISC_SYSTEM_SLOT_PCIE1 = 85;
constexpr EFI_STRING_ID STR_MISC_SYSTEM_SLOT_PCIE8 = 92;

// Ids defined in the "en-US" package; the other languages define only the first.
constexpr EFI_STRING_ID kSmbiosStringCount = 106;

}  // namespace platformdata
