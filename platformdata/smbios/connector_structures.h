// Builders of the port connector, system slot and on-board device structures
// (types 8, 9, 10). Each template row has its own small entry that passes the
// row's string ids to the common builder of its type.
#pragma once

#include "smbios/structure_builder.h"

namespace platformdata {

EFI_STATUS BuildPortConnector(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                              EFI_STRING_ID internalDesignator, EFI_STRING_ID externalDesignator);
EFI_STATUS BuildSystemSlot(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                           EFI_STRING_ID designation);
EFI_STATUS BuildOnboardDevice(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                              EFI_STRING_ID description);

// True when the slot's root port reports a device: for the PEG slot (id 84) the
// presence-detect bit of 00:01.0, for the others (85-92) the link-active bit
// of root port 00:1C.(id - 85).
bool SlotInUse(EFI_STRING_ID designation);

template <EFI_STRING_ID Internal, EFI_STRING_ID External>
EFI_STATUS EFIAPI BuildPortConnectorRow(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  return BuildPortConnector(Type, Template, Buffer, SizeOut, Internal, External);
}

template <EFI_STRING_ID Designation>
EFI_STATUS EFIAPI BuildSystemSlotRow(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  return BuildSystemSlot(Type, Template, Buffer, SizeOut, Designation);
}

template <EFI_STRING_ID Description>
EFI_STATUS EFIAPI BuildOnboardDeviceRow(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  return BuildOnboardDevice(Type, Template, Buffer, SizeOut, Description);
}

}  // namespace platformdata
