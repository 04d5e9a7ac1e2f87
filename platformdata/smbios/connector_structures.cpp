/*
 * Builds SMBIOS port connector, system slot and on-board device structures from templates. Each
 * builder checks its arguments, copies the template's formatted part into Buffer and passes the
 * string fields to AppendSmbiosStrings. Between the copy and the strings, the slot builder reads
 * PCI Express registers through SlotInUse to settle the usage byte.
 */
#include "smbios/connector_structures.h"

#include "hardware_access.h"
#include "memory.h"
#include "smbios/smbios_string_ids.h"
#include "smbios/smbios_strings.h"
#include "uefi/protocols/smbios.h"

namespace platformdata {
namespace {

constexpr UINTN kCurrentUsageOffset = 7;
constexpr UINT8 kCurrentUsageInUse = 4;

// PEG port 00:01.0: slot status register of its PCI Express capability.
constexpr UINT16 kPegSlotStatus = 0xBA;
constexpr UINT16 kPresenceDetectState = 1u << 6;
// Root ports 00:1C.x: link status register of their PCI Express capability.
constexpr UINT8 kRootPortDevice = 0x1C;
// Link status lies at offset 0x12 of a PCI Express capability, which puts this capability at 0x40.
constexpr UINT16 kRootPortLinkStatus = 0x52;
constexpr UINT16 kDataLinkLayerLinkActive = 1u << 13;

// Looks at bus 0 only. An absent function reads as all ones, so without the 0xFFFF test its slot
// would count as occupied.
bool RegisterBitSet(UINT8 device, UINT8 function, UINT16 offset, UINT16 bit) {
  const UINT16 value = PciExpressRead16(0, device, function, offset);
  return value != 0xFFFF && (value & bit) != 0;  // 0xFFFF: no device answers
}

}  // namespace

// The root port ids must stay consecutive, because the distance from the first is the function
// number: id 87 gives function 2. Other ids report false without a hardware read.
bool SlotInUse(EFI_STRING_ID designation) {
  if (designation == STR_MISC_SYSTEM_SLOT_PEG) return RegisterBitSet(1, 0, kPegSlotStatus, kPresenceDetectState);
  if (designation >= STR_MISC_SYSTEM_SLOT_PCIE1 && designation <= STR_MISC_SYSTEM_SLOT_PCIE8)
    return RegisterBitSet(kRootPortDevice, static_cast<UINT8>(designation - STR_MISC_SYSTEM_SLOT_PCIE1),
                          kRootPortLinkStatus, kDataLinkLayerLinkActive);
  return false;
}

EFI_STATUS BuildPortConnector(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                              EFI_STRING_ID internalDesignator, EFI_STRING_ID externalDesignator) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_PORT_CONNECTOR_INFORMATION, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  // Byte 1 of an SMBIOS header is the length of the formatted part, header included and strings
  // excluded.
  const UINTN length = Template[1];
  CopyMem(Buffer, Template, length);
  // The string numbers of type 8 sit at offsets 4 and 6; the connector types at 5 and 7 keep their
  // template values.
  const StringField strings[] = {{4, internalDesignator}, {6, externalDesignator}};
  return AppendSmbiosStrings(handle, Buffer, length, strings, SizeOut);
}

EFI_STATUS BuildSystemSlot(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                           EFI_STRING_ID designation) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_SYSTEM_SLOTS, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  const UINTN length = Template[1];
  // The copy must come before the usage byte is set, or the template would overwrite it.
  CopyMem(Buffer, Template, length);
  // Otherwise the stored usage (available) stays.
  if (SlotInUse(designation)) Buffer[kCurrentUsageOffset] = kCurrentUsageInUse;
  const StringField strings[] = {{4, designation}};
  return AppendSmbiosStrings(handle, Buffer, length, strings, SizeOut);
}

EFI_STATUS BuildOnboardDevice(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                              EFI_STRING_ID description) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_ONBOARD_DEVICE_INFORMATION, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  const UINTN length = Template[1];
  CopyMem(Buffer, Template, length);
  // Type 10 holds pairs of device type and string number after the 4-byte header, so the first
  // description is at offset 5.
  const StringField strings[] = {{5, description}};
  return AppendSmbiosStrings(handle, Buffer, length, strings, SizeOut);
}

}  // namespace platformdata
