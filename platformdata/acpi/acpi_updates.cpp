// Placeholder: the ACPI table notification and the installation of the ACPI
// table storage file are not built yet. Until they are, registering succeeds
// without doing anything, so start-up goes on to publish the platform data.
#include "acpi/acpi_updates.h"

namespace platformdata {

EFI_STATUS RegisterAcpiUpdates() { return EFI_SUCCESS; }

}  // namespace platformdata
