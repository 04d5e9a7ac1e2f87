// Registration of the ACPI table updates and installation of the ACPI tables.
#pragma once

#include "uefi/protocols/acpi_sdt.h"

namespace platformdata {

// Registers UpdateAcpiTable with the ACPI support and has the tables of the
// ACPI table storage file installed; the first error is returned.
EFI_STATUS RegisterAcpiUpdates();

// The notification the ACPI support calls for every table it installs, while
// the table can still be changed; always EFI_SUCCESS. The checksum is the
// caller's to fix.
EFI_STATUS EFIAPI UpdateAcpiTable(EFI_ACPI_SDT_HEADER* Table, EFI_ACPI_TABLE_VERSION Version, UINTN TableKey);

// True once the notification is registered: from then on the ACPI support,
// and the events and protocol the notification creates, call into this image.
bool AcpiUpdatesRegistered();

}  // namespace platformdata
