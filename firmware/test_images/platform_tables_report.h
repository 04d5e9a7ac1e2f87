// What a booted image finds of the platform description, reported one line
// each on the debug console:
//
//   SMBIOS <type, 2 hex> <handle, 4 hex> <formatted area, hex>[ |<string>]...
//   ACPI <signature> <length, 8 hex> <1 when the checksum holds, else 0> <OEM id> <OEM table id>
//   ACPI-FADT <preferred PM profile, 2 hex> <feature flags, 8 hex>
//   ACPI-AML-NAME <signature> <name> <times the four bytes occur, 4 hex>
//   ACPI-AML-GNVS <signature> <region offset operand, 8 hex> <region length operand, 4 hex>
//   DATAHUB <record GUID> <producer GUID> <class, 16 hex> <subclass record type, 8 hex> <data size, 8 hex>
//
// (OEM fields with '_' for their padding; the AML lines for the DSDT and
// every SSDT, for the thermal and event names the platform may hide.)
//
// SMBIOS comes from the SMBIOS 3 entry point when there is one, otherwise
// from the 2.x one; ACPI from the XSDT of the ACPI 2.0 RSDP, with the FADT's
// DSDT and FACS after the table that points at them.
#pragma once

#include "uefi/uefi.h"

namespace test_images {

void ReportSmbios(const EFI_SYSTEM_TABLE* system_table);
void ReportAcpi(const EFI_SYSTEM_TABLE* system_table);
// Every record of the Framework data hub, when there is one.
void ReportDataHub(const EFI_SYSTEM_TABLE* system_table);

}  // namespace test_images
