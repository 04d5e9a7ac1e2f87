// The texts and identity of the Corvane PC-1000 reference board that the
// SMBIOS structures and data-hub records describe. The BIOS version and date
// here are the stored values; at boot they are replaced by those of the BIOS
// version file when the firmware volumes hold it.
#pragma once

#include "uefi/base_types.h"

namespace platformdata::board {

inline constexpr const CHAR16* kBiosVersion = u"CVPC1000.86C.0042.R01.2405171200";
inline constexpr const CHAR16* kBiosReleaseDate = u"05/17/2024";
inline constexpr const CHAR16* kBaseBoardManufacturer = u"Corvane Technologies Ltd.";
inline constexpr const CHAR16* kBaseBoardProduct = u"CVPC-1000";
inline constexpr const CHAR16* kBaseBoardVersion = u"FAB-1";
inline constexpr const CHAR16* kChassisManufacturer = u"Corvane Technologies Ltd.";
inline constexpr const CHAR16* kSystemManufacturer = u"Corvane Technologies Ltd.";
inline constexpr const CHAR16* kSystemProductName = u"Corvane PC-1000";
inline constexpr const CHAR16* kSystemFamily = u"Corvane PC";
inline constexpr const CHAR16* kOnboardVideo = u"Integrated Graphics Controller";
inline constexpr const CHAR16* kOnboardNetwork = u"Gigabit Ethernet Controller";
inline constexpr const CHAR16* kOnboardAudio = u"High Definition Audio Controller";
inline constexpr const CHAR16* kOemString = u"Corvane PC-1000 reference platform";
inline constexpr const CHAR16* kBatteryManufacturer = u"Corvane Power Systems";

// System UUID 5F3C1A72-9D4E-4B8A-A6C1-3E27D90B4F18, stored in the SMBIOS
// byte order (first three fields little-endian), which is EFI_GUID's.
inline constexpr EFI_GUID kSystemUuid = {0x5F3C1A72, 0x9D4E, 0x4B8A, {0xA6, 0xC1, 0x3E, 0x27, 0xD9, 0x0B, 0x4F, 0x18}};

// The board revision this board reports; its version text becomes "FAB-0".
constexpr UINT32 kBoardRevision = 0;

}  // namespace platformdata::board
