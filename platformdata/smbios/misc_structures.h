// Builders of the OEM strings, system configuration options, BIOS language
// and portable battery structures (types 11, 12, 13, 22).
#pragma once

#include "smbios/structure_builder.h"

namespace platformdata {

EFI_STATUS EFIAPI BuildOemStrings(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);
EFI_STATUS EFIAPI BuildSystemOptions(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);
EFI_STATUS EFIAPI BuildBiosLanguage(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);
EFI_STATUS EFIAPI BuildPortableBattery(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);

}  // namespace platformdata
