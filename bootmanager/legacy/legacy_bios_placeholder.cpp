// Placeholder for the legacy BIOS: a platform without a CSM.
#include "legacy/legacy_bios.h"

namespace bootmanager {

constinit BOOLEAN mOptionRomsShadowed = false;

EFI_STATUS LegacyInit(VOID*, UINT32) { return EFI_NOT_FOUND; }

// Without a legacy BIOS there is never a legacy initialisation to install into.
EFI_STATUS InstallLegacyOptionRom(const EFI_DEVICE_PATH_PROTOCOL*, VOID**, UINT32*) { return EFI_INVALID_PARAMETER; }

EFI_STATUS ShadowAllOptionRoms() { return EFI_NOT_FOUND; }

EFI_STATUS InstallSavedOptionRoms(const EFI_DEVICE_PATH_PROTOCOL* Paths) {
  return Paths == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
}

}  // namespace bootmanager
