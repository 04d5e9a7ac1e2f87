// Builders of the BIOS, system, base board and chassis structures (types 0-3).
#pragma once

#include "smbios/structure_builder.h"

namespace platformdata {

EFI_STATUS EFIAPI BuildBiosInformation(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);
EFI_STATUS EFIAPI BuildSystemInformation(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);
EFI_STATUS EFIAPI BuildBaseBoard(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);
EFI_STATUS EFIAPI BuildChassis(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);

}  // namespace platformdata
