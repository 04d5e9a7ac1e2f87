#include "devices/legacy_device_info.h"

#include "lib/ascii_string.h"
#include "lib/device_path.h"
#include "lib/low_memory.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/framework/legacy_bios.h"

namespace bootmanager {
namespace {

constinit const UINT8* mBbsTable = nullptr;
constinit UINT16 mBbsCount = 0;

constexpr CHAR8 kUnknownDevice[] = "Unknown Device";

UINT16 ReadU16(const UINT8* entry, UINTN offset) {
  return static_cast<UINT16>(entry[offset] | (entry[offset + 1] << 8));
}

EFI_STATUS LoadBbsTable() {
  if (mBbsTable != nullptr) return EFI_SUCCESS;
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&EFI_LEGACY_BIOS_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&legacyBios));
  if (EFI_ERROR(status)) return status;
  UINT16 hddCount = 0;
  VOID* hddInfo = nullptr;
  UINT16 bbsCount = 0;
  VOID* bbsTable = nullptr;
  status = legacyBios->GetBbsInfo(legacyBios, &hddCount, &hddInfo, &bbsCount, &bbsTable);
  if (EFI_ERROR(status)) return status;
  if (bbsTable == nullptr) return EFI_NOT_FOUND;
  mBbsTable = static_cast<const UINT8*>(bbsTable);
  mBbsCount = bbsCount;
  return EFI_SUCCESS;
}

// The entry of the path; the device-path table has one slot per BBS entry.
EFI_STATUS FindEntry(const EFI_DEVICE_PATH_PROTOCOL* path, const UINT8** entry) {
  if (path == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = LoadBbsTable();
  if (EFI_ERROR(status)) return status;
  EFI_DEVICE_PATH_PROTOCOL** paths = nullptr;
  status = gBS->LocateProtocol(&BBS_DEVICE_PATH_TABLE_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&paths));
  if (EFI_ERROR(status)) return status;
  if (paths == nullptr) return EFI_NOT_FOUND;
  for (UINT16 i = 0; i < mBbsCount; ++i) {
    if (paths[i] == nullptr || !DevicePathsEqual(paths[i], path)) continue;
    *entry = mBbsTable + static_cast<UINTN>(i) * BBS_TABLE_ENTRY_SIZE;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

void FillClass(const UINT8* entry, LEGACY_DEVICE_INFO* info) {
  info->Class = entry[BBS_CLASS_OFFSET];
  info->SubClass = entry[BBS_SUBCLASS_OFFSET];
  info->DeviceType = ReadU16(entry, BBS_DEVICE_TYPE_OFFSET);
}

// The entry's string from its real-mode far pointer, cut to 32 characters;
// "Unknown Device" when the entry names no string.
CHAR8* DescriptionOf(const UINT8* entry) {
  const UINT16 segment = ReadU16(entry, BBS_DESCRIPTION_SEGMENT_OFFSET);
  if (segment == 0) return static_cast<CHAR8*>(AllocateCopyBootPool(sizeof(kUnknownDevice), kUnknownDevice));
  const UINT32 linear = (static_cast<UINT32>(segment) << 4) + ReadU16(entry, BBS_DESCRIPTION_OFFSET_OFFSET);
  constexpr UINTN kCopied = kLegacyDescriptionLength + 1;
  const UINT8* source = LowMemoryAt(linear, kCopied);
  if (source == nullptr) return nullptr;
  auto* text = static_cast<CHAR8*>(AllocateCopyBootPool(kCopied, source));
  // An option ROM's string need not end inside the bytes taken.
  if (text != nullptr) text[kLegacyDescriptionLength] = 0;
  return text;
}

}  // namespace

EFI_STATUS GetLegacyDeviceInfo(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, LEGACY_DEVICE_INFO* Info) {
  if (Info == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8* entry = nullptr;
  EFI_STATUS status = FindEntry(DevicePath, &entry);
  if (EFI_ERROR(status)) return status;
  CHAR8* description = DescriptionOf(entry);
  if (description == nullptr) return EFI_OUT_OF_RESOURCES;
  FillClass(entry, Info);
  Info->Description = description;
  return EFI_SUCCESS;
}

bool HasLegacyEntry(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, LEGACY_DEVICE_INFO* Info) {
  const UINT8* entry = nullptr;
  if (EFI_ERROR(FindEntry(DevicePath, &entry))) return false;
  if (Info != nullptr) {
    FillClass(entry, Info);
    Info->Description = nullptr;
  }
  return true;
}

CHAR16* LegacyDescriptionOf(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  LEGACY_DEVICE_INFO info = {};
  if (EFI_ERROR(GetLegacyDeviceInfo(DevicePath, &info))) return nullptr;
  PoolBuffer<CHAR8> ascii(info.Description);
  auto* wide = static_cast<CHAR16*>(AllocateZeroBootPool((AsciiStrLength(ascii.Get()) + 1) * sizeof(CHAR16)));
  if (wide != nullptr) AsciiToWide(ascii.Get(), wide);
  return wide;
}

}  // namespace bootmanager
