// Adds the structures of the SMBIOS template table and the six structures
// built in code through EFI_SMBIOS_PROTOCOL.
#pragma once

#include "smbios/smbios_templates.h"
#include "uefi/protocols/smbios.h"

namespace platformdata {

// Adds every row of SmbiosTemplateTable not yet added. EFI_NOT_FOUND without
// the SMBIOS protocol, EFI_OUT_OF_RESOURCES without a work buffer.
EFI_STATUS PublishSmbiosTemplates();

// The same for any table ending in an all-null row.
EFI_STATUS PublishSmbiosTemplateRows(EFI_SMBIOS_PROTOCOL* smbios, SMBIOS_TEMPLATE_ROW* rows);

// Size of a complete template (formatted area, strings, double zero). False
// when no double zero follows the formatted area within the template and the
// work buffer.
bool MeasureTemplate(const UINT8* templateData, UINTN templateSize, UINTN* size);

// Adds the memory error, pointing device, system reset, hardware security,
// cooling device and power supply structures. Returns EFI_SUCCESS; the real
// status goes to *status.
EFI_STATUS AddFixedSmbiosStructures(EFI_STATUS* status);

}  // namespace platformdata
