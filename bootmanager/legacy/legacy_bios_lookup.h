// The one lookup of the legacy BIOS protocol. CSM support is a choice of the
// board build (BOOTMANAGER_CSM_SUPPORT): an image for a board without a CSM
// never finds a legacy BIOS, so it acts as the driver does on any platform
// that has none, and the link leaves out the legacy boot code that only a
// found legacy BIOS reaches.
#pragma once

#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

// Null when the platform has no legacy BIOS or the image is built without
// CSM support.
EFI_LEGACY_BIOS_PROTOCOL* LocateLegacyBiosProtocol();

}  // namespace bootmanager
