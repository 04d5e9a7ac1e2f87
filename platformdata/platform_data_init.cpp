/*
 * Runs the start-up steps in sequence; steps that finished before a failure are not undone here.
 */
#include "platform_data_init.h"

#include "acpi/acpi_updates.h"
#include "smbios/misc_record_publication.h"
#include "smbios/template_publication.h"

namespace platformdata {

EFI_STATUS PlatformDataInit() {
  EFI_STATUS status = RegisterAcpiUpdates();
  if (EFI_ERROR(status)) return status;
  status = PublishMiscRecords();
  if (EFI_ERROR(status)) return status;
  status = PublishSmbiosTemplates();
  if (EFI_ERROR(status)) return status;
  EFI_STATUS fixedStatus = EFI_SUCCESS;
  // The call itself returns EFI_SUCCESS even after a failure, so the outcome is taken from
  // fixedStatus.
  AddFixedSmbiosStructures(&fixedStatus);
  return fixedStatus;
}

}  // namespace platformdata
