/*
 * Looks the protocol up anew on each call and keeps no result; LocateLegacyBios comes here only
 * while mLegacyBios is null.
 */
#include "legacy/legacy_bios_lookup.h"

#include "lib/service_tables.h"

#ifndef BOOTMANAGER_CSM_SUPPORT
#error "the build says whether the image has CSM support (BOOTMANAGER_CSM_SUPPORT 1 or 0)"
#endif

namespace bootmanager {

EFI_LEGACY_BIOS_PROTOCOL* LocateLegacyBiosProtocol() {
#if BOOTMANAGER_CSM_SUPPORT
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = nullptr;
  // The error status is folded into null, so callers test only the pointer.
  if (EFI_ERROR(LocateInterface(&EFI_LEGACY_BIOS_PROTOCOL_GUID, reinterpret_cast<VOID**>(&legacyBios))))
    return nullptr;
  return legacyBios;
#else
  return nullptr;
#endif
}

}  // namespace bootmanager
