// The platform's boot settings ("System") and console-redirection settings
// ("UCR"), read once at the start of the BDS main sequence and answered from
// module copies from then on. Nothing here writes a variable.
#pragma once

#include "protocols/system_configuration.h"
#include "uefi/base_types.h"

namespace bootmanager {

struct HOTKEY_NODE;

// The copies; all zero until ReadPlatformBootConfiguration has run.
extern SYSTEM_CONFIGURATION mSystemConfiguration;
extern UCR_CONFIGURATION mUcrConfiguration;

// Notes whether "BootOrder" exists and reads "System" (exactly 69 bytes) and
// "UCR" (24 bytes). Without a readable "System" the copy is all zero except
// UefiBootEnabled = 1 (UEFI boot only); DisableLegacyBoot = 1 turns legacy
// boot off in the copy. A "UCR" that cannot be read leaves its copy as it
// was. Always EFI_SUCCESS.
EFI_STATUS ReadPlatformBootConfiguration();

// True when no "BootOrder" existed when the configuration was read: a first boot.
BOOLEAN BootOrderWasMissing();
// True when this build shows the hotkey prompt.
BOOLEAN IsHotkeyDisplayEnabled();
// LegacyBootEnabled; `LegacyFirst`, when given, receives LegacyFirst.
UINT8 GetLegacyBootPolicy(UINT8* LegacyFirst);
UINT8 IsUefiBootEnabled();
UINT8 IsFastBoot();
UINT8 IsShadowOptionRomsEnabled();
// The first node of the hotkey list. Always EFI_SUCCESS.
EFI_STATUS GetHotkeyListHead(HOTKEY_NODE** Head);

}  // namespace bootmanager
