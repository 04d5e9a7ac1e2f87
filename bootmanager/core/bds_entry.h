// The driver's start: the boot-manager variables prepared at load, the BDS
// architectural protocol, and the two early start-up jobs of the BDS phase.
#pragma once

#include "uefi/protocols/bds_arch.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Set at load and read everywhere (one thread, no locks).
extern EFI_HANDLE mImageHandle;     // agent of every OpenProtocol, parent of every LoadImage
extern EFI_HANDLE mBdsHandle;       // carries the BDS and boot manager protocols: the image handle
extern EFI_HANDLE mFvDeviceHandle;  // the firmware volume this image was loaded from
extern UINT16 mTimeout;             // seconds of the hotkey window
extern UINT32 mBootMode;            // PI boot mode of this boot, masked with 0x3F
extern EFI_BDS_ARCH_PROTOCOL mBds;

constexpr UINT16 kDefaultTimeout = 3;
constexpr UINT32 kBootOptionSupport = 0x00000303;  // key and application options, 3 keys per hotkey
// "PlatformLangCodes" and "PlatformLang" when the platform has none yet.
inline constexpr CHAR8 kDefaultPlatformLangCodes[] = "en-US;ja-JP;fr-FR;ko-KR";
inline constexpr CHAR8 kDefaultPlatformLang[] = "en-US";

// Keeps the image and firmware-volume handles, the boot mode and the
// timeout, and writes "Timeout", "BootOptionSupport", "PlatformLangCodes"
// and "PlatformLang" where they are missing or wrong. Always EFI_SUCCESS:
// failed variable writes are not reported.
EFI_STATUS InitializeBdsVariables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Ends the "DXE" and starts the "BDS" measurement, then runs the BDS main
// sequence as milestone 0 and returns the dispatcher's status. The main
// sequence never returns, so this returns only when a hook took milestone 0
// over.
EFI_STATUS BdsEntry(EFI_BDS_ARCH_PROTOCOL* This);
// The protocol's Entry member: BdsEntry without its status, which the PI
// protocol does not return to the DXE core.
VOID EFIAPI BdsArchEntry(EFI_BDS_ARCH_PROTOCOL* This);

// The firmware vendor text of the system table.
inline constexpr CHAR16 kFirmwareVendor[] = u"Corvane Technologies Ltd.";
constexpr UINT32 kFirmwareRevision = 0x12345678;

// Puts a runtime-pool copy of the vendor text and the revision into the
// system table and recomputes the header CRCs of the boot services, DXE
// services, runtime services and system tables. Always EFI_SUCCESS.
EFI_STATUS PublishFirmwareVendor();

// Arms UpdateMemoryTypeInformation on the ready-to-boot group.
void RegisterMemoryTypeInformationUpdate();
// Grows the memory-type statistics of the previous boot that the current
// boot outgrew, stores them in "MemoryTypeInformation" (keeping the old value
// as "MemoryTypeInformationBackup") and resets the platform so that the next
// boot sizes its memory bins from them. Does nothing when nothing grew.
VOID EFIAPI UpdateMemoryTypeInformation(EFI_EVENT Event, VOID* Context);

}  // namespace bootmanager
