// Bringing up the platform's legacy BIOS (CSM) and its option ROMs, and
// reading its BBS entries.
#pragma once

#include "uefi/framework/legacy_bios.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Located by the legacy initialisation; null before it.
extern EFI_LEGACY_BIOS_PROTOCOL* mLegacyBios;
// The legacy initialisation has completed; it runs once.
extern BOOLEAN mLegacyInitDone;
// ShadowAllOptionRoms has dispatched every legacy option ROM; from then on
// no single option ROM is installed.
extern BOOLEAN mOptionRomsShadowed;

// The most BBS entries read from the legacy BIOS, whatever count it reports.
constexpr UINT16 kMaxBbsEntries = 256;
// Longest BBS description kept, in characters.
constexpr UINTN kBbsDescriptionLength = 32;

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

// The BBS entry whose device path (in the platform's BBS device-path table)
// equals `DevicePath`: its index and the address of its 69 bytes, which
// belong to the legacy BIOS. EFI_NOT_FOUND when no entry has that path.
EFI_STATUS FindBbsEntryForDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16* Index, UINT8** Entry);
// The entry's description string (at its real-mode far pointer) as ASCII:
// at most 32 characters and a terminator into `Text`. An entry with a zero
// segment gives EFI_NOT_FOUND; a string not all below 1 MiB EFI_NOT_FOUND.
EFI_STATUS ReadBbsDescription(const UINT8* Entry, CHAR8 (&Text)[kBbsDescriptionLength + 1]);
// The description widened to a new CHAR16 pool string, trimmed of spaces at
// both ends; the caller frees it.
EFI_STATUS GetBbsDescription(const UINT8* Entry, CHAR16** Text);

}  // namespace bootmanager
