// The BIOS version file: a firmware file whose raw section holds the BIOS id
// text (version and build time stamp) of this firmware.
//
//   byte 0   8 bytes of signature
//   byte 8   the version text, zero-terminated CHAR16, e.g. "CVPC1000.86C.0043.R01.2406101530"
//            whose characters 22-27 (bytes 52-63) are year, month, day: "24" "06" "10"
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

inline constexpr EFI_GUID BIOS_VERSION_FILE_GUID = {
    0xC3E36D09, 0x8294, 0x4B97, {0xA8, 0x57, 0xD5, 0x28, 0x8F, 0xE3, 0x3E, 0x28}};

// "MM/DD/YY" and its terminator.
constexpr UINTN kBiosDateLength = 8;

// Takes the version text and the release date out of the section data. False,
// with nothing taken, when the section is too short for the date characters
// or the version text has no terminator inside it.
bool ParseBiosVersionSection(const UINT8* section, UINTN size, CHAR16** version,
                             CHAR16 (&date)[kBiosDateLength + 1]);

// The raw section of the BIOS version file from the first firmware volume that
// holds it (caller frees *section). EFI_NOT_FOUND when none does; the error of
// a firmware volume that cannot be opened.
EFI_STATUS ReadBiosVersionSection(VOID** section, UINTN* size);

}  // namespace platformdata
