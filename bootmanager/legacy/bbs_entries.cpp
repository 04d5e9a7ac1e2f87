// The legacy BIOS's BBS entries: finding a device's entry through the
// platform's table of device paths, and reading its description string.
#include "legacy/legacy_bios.h"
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

EFI_LEGACY_BIOS_PROTOCOL* LegacyBiosProtocol() {
  if (mLegacyBios != nullptr) return mLegacyBios;
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_LEGACY_BIOS_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&legacyBios))))
    return nullptr;
  return legacyBios;
}

}  // namespace

EFI_STATUS FindBbsEntryForDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16* Index, UINT8** Entry) {
  if (DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = LegacyBiosProtocol();
  if (legacyBios == nullptr) return EFI_NOT_FOUND;
  UINT16 hddCount = 0;
  VOID* hddInfo = nullptr;
  UINT16 bbsCount = 0;
  VOID* bbsTable = nullptr;
  EFI_STATUS status = legacyBios->GetBbsInfo(legacyBios, &hddCount, &hddInfo, &bbsCount, &bbsTable);
  if (EFI_ERROR(status)) return status;
  if (bbsTable == nullptr) return EFI_NOT_FOUND;
  EFI_DEVICE_PATH_PROTOCOL** paths = nullptr;
  status = gBS->LocateProtocol(&BBS_DEVICE_PATH_TABLE_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&paths));
  if (EFI_ERROR(status)) return status;
  if (paths == nullptr) return EFI_NOT_FOUND;
  // The device-path table has no size of its own: no index past the most
  // entries a BBS table holds is read, whatever count the legacy BIOS reports.
  if (bbsCount > kMaxBbsEntries) bbsCount = kMaxBbsEntries;
  for (UINT16 i = 0; i < bbsCount; ++i) {
    if (paths[i] == nullptr || !DevicePathsEqual(paths[i], DevicePath)) continue;
    if (Index != nullptr) *Index = i;
    if (Entry != nullptr) *Entry = static_cast<UINT8*>(bbsTable) + static_cast<UINTN>(i) * BBS_TABLE_ENTRY_SIZE;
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
