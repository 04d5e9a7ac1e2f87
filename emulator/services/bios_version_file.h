// The BIOS version file of a firmware volume: a freeform file whose raw
// section is the BIOS id ("$IBIOSI$", then the id text as zero-terminated
// CHAR16). The id ends in the build time stamp YYMMDDHHMM, whose year, month
// and day are characters 22-27 of the text.
//
//   platform.Dxe().AddFirmwareVolume({volume_guid, {BiosVersionFile(BiosVersionSection(kReferenceBiosId))}});
#pragma once

#include <string_view>
#include <vector>

#include "emulator/core/firmware_volume.h"

namespace emulator {

inline constexpr EFI_GUID kBiosVersionFileGuid = {
    0xC3E36D09, 0x8294, 0x4B97, {0xA8, 0x57, 0xD5, 0x28, 0x8F, 0xE3, 0x3E, 0x28}};

// The reference board's BIOS id: version 0043, built 2024-06-10 15:30.
inline constexpr std::u16string_view kReferenceBiosId = u"CVPC1000.86C.0043.R01.2406101530";

std::vector<UINT8> BiosVersionSection(std::u16string_view bios_id);
// The file with `section` as its raw section, whatever bytes it holds.
FvFile BiosVersionFile(std::vector<UINT8> section);

}  // namespace emulator
