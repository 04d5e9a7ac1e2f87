/*
 * Walks a table of SMBIOS rows and fills one shared work buffer per row, either through the row's
 * builder or from its static template, then hands the buffer to the SMBIOS protocol. A row's Added
 * flag is set after that hand-over, so a later pass over the same table skips it. The table must
 * end in a row whose template and builder are both null.
 */
#include "smbios/template_publication.h"

#include "memory.h"
#include "service_tables.h"

namespace platformdata {

bool MeasureTemplate(const UINT8* templateData, UINTN templateSize, UINTN* size) {
  const UINTN limit = templateSize < kSmbiosWorkBufferSize ? templateSize : kSmbiosWorkBufferSize;
  if (limit < 2) return false;
  // Starting at the formatted length in byte 1 keeps zeros inside the formatted area from ending
  // the scan. With length 4 and zeros at 4 and 5, the size is 6.
  for (UINTN at = templateData[1]; at + 1 < limit; ++at) {
    if (templateData[at] == 0 && templateData[at + 1] == 0) {
      *size = at + 2;
      return true;
    }
  }
  return false;
}

EFI_STATUS PublishSmbiosTemplateRows(EFI_SMBIOS_PROTOCOL* smbios, SMBIOS_TEMPLATE_ROW* rows) {
  auto buffer = AllocateOwned<UINT8>(kSmbiosWorkBufferSize);
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  for (SMBIOS_TEMPLATE_ROW* row = rows; row->Template != nullptr || row->Builder != nullptr; ++row) {
    ZeroMem(buffer.Get(), kSmbiosWorkBufferSize);
    if (row->Added != 0) continue;
    if (row->Builder != nullptr) {
      UINTN size = 0;
      // A builder that fails leaves no structure: adding the buffer would
      // publish a zero-length one and break the table for every reader.
      if (EFI_ERROR(row->Builder(row->Type, row->Template, buffer.Get(), &size))) continue;
    } else {
      UINTN size = 0;
      // A skipped row keeps Added at 0, so the next call tries it again.
      if (!MeasureTemplate(row->Template, row->TemplateSize, &size)) continue;
      CopyMem(buffer.Get(), row->Template, size);
    }
    EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
    smbios->Add(smbios, nullptr, &handle, reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(buffer.Get()));
    row->Added = 1;
  }
  return EFI_SUCCESS;
}

EFI_STATUS PublishSmbiosTemplates() {
  VOID* smbios = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_SMBIOS_PROTOCOL_GUID, nullptr, &smbios)) || smbios == nullptr)
    return EFI_NOT_FOUND;
  return PublishSmbiosTemplateRows(static_cast<EFI_SMBIOS_PROTOCOL*>(smbios), SmbiosTemplateTable);
}

}  // namespace platformdata
