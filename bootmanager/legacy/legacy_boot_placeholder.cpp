// Placeholder for legacy boot: a platform without a legacy BIOS boots nothing this way.
#include "legacy/legacy_boot.h"

namespace bootmanager {

EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL*, UINT16, VOID*, UINT32) { return EFI_UNSUPPORTED; }

EFI_STATUS LegacyBootFvImage(const EFI_DEVICE_PATH_PROTOCOL*, UINT16, VOID*, UINT32) { return EFI_UNSUPPORTED; }

}  // namespace bootmanager
