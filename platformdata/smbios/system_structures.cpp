#include "smbios/system_structures.h"

#include "memory.h"
#include "smbios/smbios_strings.h"
#include "smbios/wake_up_type.h"
#include "uefi/protocols/smbios.h"

namespace platformdata {
namespace {

// BIOS ROM size in 64 KiB units minus one: 3 MiB.
constexpr UINT8 kBiosRomSize3MiB = 0x2F;
constexpr UINTN kWakeUpTypeOffset = 24;
constexpr UINTN kBaseBoardTemplateSize = 17;
constexpr UINTN kChassisTemplateSize = 25;

}  // namespace

EFI_STATUS EFIAPI BuildBiosInformation(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_BIOS_INFORMATION, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);  // without it the texts are empty
  const UINTN length = Template[1];
  CopyMem(Buffer, Template, length);
  Buffer[9] = kBiosRomSize3MiB;
  constexpr StringField kStrings[] = {{4, 4}, {5, 2}, {8, 3}};  // vendor, version, release date
  return AppendSmbiosStrings(handle, Buffer, length, kStrings, SizeOut);
}

EFI_STATUS EFIAPI BuildSystemInformation(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_SYSTEM_INFORMATION, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  const UINTN length = Template[1];
  CopyMem(Buffer, Template, length);
  // manufacturer, product, version, serial number, SKU number, family
  constexpr StringField kStrings[] = {{4, 73}, {5, 74}, {6, 75}, {7, 76}, {25, 77}, {26, 78}};
  status = AppendSmbiosStrings(handle, Buffer, length, kStrings, SizeOut);
  UINT8 wakeUpType = 0;
  if (FindWakeUpType(&wakeUpType)) Buffer[kWakeUpTypeOffset] = wakeUpType;
  return status;
}

EFI_STATUS EFIAPI BuildBaseBoard(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_BASEBOARD_INFORMATION, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  CopyMem(Buffer, Template, kBaseBoardTemplateSize);
  // The formatted area ends after the contained object handles.
  const UINTN handles = Buffer[14];
  const UINTN length = 15 + 2 * handles;
  if (length > 0xFF) return EFI_INVALID_PARAMETER;
  Buffer[1] = static_cast<UINT8>(length);
  // manufacturer, product, version, serial number, asset tag, location in chassis
  constexpr StringField kStrings[] = {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {10, 10}};
  return AppendSmbiosStrings(handle, Buffer, length, kStrings, SizeOut);
}

EFI_STATUS EFIAPI BuildChassis(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_SYSTEM_ENCLOSURE, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  status = GetSmbiosStringHandle(&handle);
  if (EFI_ERROR(status)) return status;
  CopyMem(Buffer, Template, kChassisTemplateSize);
  // Contained elements are 3 bytes each; the SKU number string follows them.
  const UINTN elements = Buffer[19];
  const UINTN length = 22 + 3 * elements;
  if (length > 0xFF) return EFI_INVALID_PARAMETER;
  Buffer[1] = static_cast<UINT8>(length);
  const UINT8 skuOffset = static_cast<UINT8>(21 + 3 * elements);
  // manufacturer, version, serial number, asset tag, SKU number
  const StringField strings[] = {{4, 11}, {6, 12}, {7, 13}, {8, 14}, {skuOffset, 77}};
  return AppendSmbiosStrings(handle, Buffer, length, strings, SizeOut);
}

}  // namespace platformdata
