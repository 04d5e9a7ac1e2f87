// The legacy BIOS's BBS entries: finding a device's entry through the
// platform's table of device paths, and reading its description string.
#include "legacy/legacy_bios.h"
#include "legacy/legacy_bios_access.h"
#include "lib/device_path.h"
#include "lib/low_memory.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "lib/wide_string.h"

namespace bootmanager {
namespace {

UINT16 ReadU16(const UINT8* entry, UINTN offset) {
  return static_cast<UINT16>(entry[offset] | (entry[offset + 1] << 8));
}

}  // namespace

EFI_STATUS FindBbsEntryForDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16* Index, UINT8** Entry) {
  if (DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = LocateLegacyBios();
  if (legacyBios == nullptr) return EFI_NOT_FOUND;
  LEGACY_BBS_INFO info;
  const EFI_STATUS status = GetLegacyBbsInfo(legacyBios, &info);
  if (EFI_ERROR(status)) return status;
  if (info.PathTable == nullptr) return EFI_NOT_FOUND;
  // The device-path table has no size of its own: no index past the entries
  // of the (bounded) BBS table is read.
  for (UINT16 i = 0; i < info.Bbs.Count(); ++i) {
    if (info.PathTable[i] == nullptr || !DevicePathsEqual(info.PathTable[i], DevicePath)) continue;
    if (Index != nullptr) *Index = i;
    if (Entry != nullptr) *Entry = info.Bbs.Entry(i).Data();
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS ReadBbsDescription(const UINT8* Entry, CHAR8 (&Text)[kBbsDescriptionLength + 1]) {
  Text[0] = 0;
  if (Entry == nullptr) return EFI_INVALID_PARAMETER;
  const UINT16 segment = ReadU16(Entry, BBS_DESCRIPTION_SEGMENT_OFFSET);
  if (segment == 0) return EFI_NOT_FOUND;
  const UINT32 linear = (static_cast<UINT32>(segment) << 4) + ReadU16(Entry, BBS_DESCRIPTION_OFFSET_OFFSET);
  if (linear >= kLowMemorySize) return EFI_NOT_FOUND;
  // At most 33 bytes are taken, and none past the first megabyte: a string
  // without a terminator there keeps its first 32 characters.
  UINTN available = kLowMemorySize - linear;
  if (available > kBbsDescriptionLength + 1) available = kBbsDescriptionLength + 1;
  const UINT8* source = LowMemoryAt(linear, available);
  if (source == nullptr) return EFI_NOT_FOUND;
  UINTN length = 0;
  while (length < available && length < kBbsDescriptionLength && source[length] != 0) {
    Text[length] = static_cast<CHAR8>(source[length]);
    ++length;
  }
  Text[length] = 0;
  return EFI_SUCCESS;
}

EFI_STATUS GetBbsDescription(const UINT8* Entry, CHAR16** Text) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  *Text = nullptr;
  CHAR8 ascii[kBbsDescriptionLength + 1];
  EFI_STATUS status = ReadBbsDescription(Entry, ascii);
  if (EFI_ERROR(status)) return status;
  auto* wide = static_cast<CHAR16*>(AllocateZeroBootPool(sizeof(ascii) * sizeof(CHAR16)));
  if (wide == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; ascii[i] != 0; ++i) wide[i] = static_cast<UINT8>(ascii[i]);
  WideStrTrim(wide, u' ');
  *Text = wide;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
