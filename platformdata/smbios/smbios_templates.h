// The SMBIOS template table: one row per structure published from a template.
#pragma once

#include "smbios/structure_builder.h"

namespace platformdata {

struct SMBIOS_TEMPLATE_ROW {
  UINT16 Type;
  const UINT8* Template;   // formatted area, and for rows without builder the string-set and double zero
  SMBIOS_BUILDER Builder;  // null: the template is added unchanged
  UINT8 Added;             // set once the row was added
  UINT16 TemplateSize;     // bytes of Template; nothing reads it further
};

// Ends at the first row whose template and builder are both null.
extern SMBIOS_TEMPLATE_ROW SmbiosTemplateTable[];
constexpr UINTN kSmbiosTemplateRowCount = 41;

}  // namespace platformdata
