/*
 * Turns the BBS table entry of a device path into class codes and a description. The public
 * functions all depend on FindBbsEntryForDevicePath: HasLegacyEntry stops at the codes and
 * allocates no description, GetLegacyDeviceInfo adds a pool string, and LegacyDescriptionOf widens
 * that string to CHAR16.
 */
#include "devices/legacy_device_info.h"

#include "legacy/legacy_bios.h"
#include "lib/ascii_string.h"
#include "lib/pool_buffer.h"
#include "lib/pool_memory.h"

namespace bootmanager {
namespace {

constexpr CHAR8 kUnknownDevice[] = "Unknown Device";

// Joins two bytes, low byte first, so the field need not be aligned: 80 00 reads as 0x0080, which
// is kBbsTypeBev.
UINT16 ReadU16(const UINT8* entry, UINTN offset) {
  return static_cast<UINT16>(entry[offset] | (entry[offset + 1] << 8));
}

void FillClass(const UINT8* entry, LEGACY_DEVICE_INFO* info) {
  info->Class = entry[BBS_CLASS_OFFSET];
  info->SubClass = entry[BBS_SUBCLASS_OFFSET];
  info->DeviceType = ReadU16(entry, BBS_DEVICE_TYPE_OFFSET);
}

// The entry's string as a new pool string, cut to 32 characters; "Unknown
// Device" when the entry names no string.
EFI_STATUS DescriptionOf(const UINT8* entry, CHAR8** description) {
  CHAR8 text[kBbsDescriptionLength + 1];
  const CHAR8* source = kUnknownDevice;
  if (ReadU16(entry, BBS_DESCRIPTION_SEGMENT_OFFSET) != 0) {
    EFI_STATUS status = ReadBbsDescription(entry, text);
    if (EFI_ERROR(status)) return status;
    source = text;
  }
  *description = static_cast<CHAR8*>(AllocateCopyBootPool(AsciiStrLength(source) + 1, source));
  return *description != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace

EFI_STATUS GetLegacyDeviceInfo(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, LEGACY_DEVICE_INFO* Info) {
  if (Info == nullptr) return EFI_INVALID_PARAMETER;
  UINT8* entry = nullptr;
  EFI_STATUS status = FindBbsEntryForDevicePath(DevicePath, nullptr, &entry);
  if (EFI_ERROR(status)) return status;
  CHAR8* description = nullptr;
  status = DescriptionOf(entry, &description);
  if (EFI_ERROR(status)) return status;
  // Info is filled only after the description exists, so a failed call leaves it unchanged and
  // gives the caller nothing to free.
  FillClass(entry, Info);
  Info->Description = description;
  return EFI_SUCCESS;
}

bool HasLegacyEntry(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, LEGACY_DEVICE_INFO* Info) {
  UINT8* entry = nullptr;
  if (EFI_ERROR(FindBbsEntryForDevicePath(DevicePath, nullptr, &entry))) return false;
  if (Info != nullptr) {
    FillClass(entry, Info);
    Info->Description = nullptr;
  }
  return true;
}

CHAR16* LegacyDescriptionOf(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  LEGACY_DEVICE_INFO info = {};
  if (EFI_ERROR(GetLegacyDeviceInfo(DevicePath, &info))) return nullptr;
  // Takes ownership of the narrow string, which is released on return whether or not the wide
  // allocation works.
  PoolBuffer<CHAR8> ascii(info.Description);
  // The length is in characters, so it is scaled after adding the terminator: "Unknown Device" has
  // 14 characters and needs 15 * 2 = 30 bytes.
  auto* wide = static_cast<CHAR16*>(AllocateZeroBootPool((AsciiStrLength(ascii.Get()) + 1) * sizeof(CHAR16)));
  if (wide != nullptr) AsciiToWide(ascii.Get(), wide);
  return wide;
}

}  // namespace bootmanager
