// Bringing up the platform's legacy BIOS (CSM) and its option ROMs.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// ShadowAllOptionRoms has dispatched every legacy option ROM; from then on
// no single option ROM is installed.
extern BOOLEAN mOptionRomsShadowed;

// The default task of milestone 6 (LegacyInit).
EFI_STATUS LegacyInit(VOID* Context, UINT32 ContextSize);
// Connects the mass-storage and network PCI devices and shadows every
// legacy option ROM.
EFI_STATUS ShadowAllOptionRoms();
// Installs the legacy option ROM of the PCI device on the path; the ROM
// image and the shadowed size go to the outputs when asked for.
EFI_STATUS InstallLegacyOptionRom(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID** RomImage, UINT32* ShadowedSize);
// Installs the legacy option ROMs of the devices on the instances of the
// multi-instance path `Paths` (the "OpromDevicePath" of an S4 resume).
EFI_STATUS InstallSavedOptionRoms(const EFI_DEVICE_PATH_PROTOCOL* Paths);

}  // namespace bootmanager
