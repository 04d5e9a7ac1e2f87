// The six SMBIOS structures built entirely in code.
#include "memory.h"
#include "service_tables.h"
#include "smbios/template_publication.h"

namespace platformdata {
namespace {

struct FixedStructure {
  const UINT8* Formatted;
  UINTN Length;
  const CHAR8* Strings;  // the string-set with its closing zero; null for an empty one
  UINTN StringsSize;
};

// 32-bit memory error: OK, granularity and operation unknown, addresses unknown.
constexpr UINT8 kMemoryError[] = {0x12, 0x17, 0x00, 0x00, 0x03, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80};
// Built-in pointing device: mouse, PS/2, two buttons.
constexpr UINT8 kPointingDevice[] = {0x15, 0x07, 0x00, 0x00, 0x03, 0x04, 0x02};
// System reset: capabilities, counts and timers unknown.
constexpr UINT8 kSystemReset[] = {0x17, 0x0D, 0x00, 0x00, 0x3E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr UINT8 kHardwareSecurity[] = {0x18, 0x05, 0x00, 0x00, 0xFF};
// Cooling device: no temperature probe, status OK, OEM value 0x90, speed unknown.
constexpr UINT8 kCoolingDevice[] = {0x1B, 0x0E, 0x00, 0x00, 0xFF, 0xFF, 0x42,
                                    0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x80};
// Power supply: strings 1-7, capacity unknown, characteristics 0x158B, no probes.
constexpr UINT8 kPowerSupply[] = {0x27, 0x16, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                  0x07, 0x00, 0x80, 0x8B, 0x15, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr CHAR8 kPowerSupplyStrings[] =
    "TBD by ODM\0TBD by ODM\0TBD by ODM\0TBD by ODM\0TBD by ODM\0TBD by ODM\0" "1.0\0";

constexpr FixedStructure kFixedStructures[] = {
    {kMemoryError, sizeof kMemoryError, nullptr, 0},
    {kPointingDevice, sizeof kPointingDevice, nullptr, 0},
    {kSystemReset, sizeof kSystemReset, nullptr, 0},
    {kHardwareSecurity, sizeof kHardwareSecurity, nullptr, 0},
    {kCoolingDevice, sizeof kCoolingDevice, nullptr, 0},
    // The literal's own terminator is the closing zero of the string-set.
    {kPowerSupply, sizeof kPowerSupply, kPowerSupplyStrings, sizeof kPowerSupplyStrings},
};

EFI_STATUS AddFixed(EFI_SMBIOS_PROTOCOL* smbios, const FixedStructure& structure) {
  const UINTN size = structure.Length + (structure.Strings != nullptr ? structure.StringsSize : 2);
  auto record = AllocateOwned<UINT8>(size);
  if (!record) return EFI_OUT_OF_RESOURCES;
  CopyMem(record.Get(), structure.Formatted, structure.Length);
  if (structure.Strings != nullptr) CopyMem(record.Get() + structure.Length, structure.Strings, structure.StringsSize);
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  return smbios->Add(smbios, nullptr, &handle, reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(record.Get()));
}

}  // namespace

EFI_STATUS AddFixedSmbiosStructures(EFI_STATUS* status) {
  VOID* interface = nullptr;
  *status = gBS->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, &interface);
  if (EFI_ERROR(*status)) return EFI_SUCCESS;
  if (interface == nullptr) {
    *status = EFI_NOT_FOUND;
    return EFI_SUCCESS;
  }
  auto* smbios = static_cast<EFI_SMBIOS_PROTOCOL*>(interface);
  for (const FixedStructure& structure : kFixedStructures) {
    *status = AddFixed(smbios, structure);
    if (EFI_ERROR(*status)) break;
  }
  return EFI_SUCCESS;
}

}  // namespace platformdata
