// ACPI_TABLE_FILE_PROTOCOL over OVMF's EFI_ACPI_TABLE_PROTOCOL: the tables
// held in a firmware file, one raw section each, are installed in their
// order, so that every driver watching table installation sees them. The
// file holds the reference board's tables, while Linux runs on the QEMU
// machine that OVMF describes with QEMU's own tables, installed later (after
// PCI enumeration). When QEMU's tables meet a FADT or DSDT already there,
// OVMF installs none of them. So:
//
//   FACP, APIC, HPET  left to QEMU's tables, which describe the machine (and
//                     are seen and changed by the same watchers)
//   DSDT              installed as the DSDT, so that it is seen and changed
//                     as one, then withdrawn and its changed form installed
//                     as an SSDT beside QEMU's DSDT
//   any other         installed as it is
//
// Each table is reported on the debug console:
//
//   ACPI TABLE <signature> <status, 16 hex digits> <what was done>
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

EFI_STATUS InstallAcpiTableFile();

}  // namespace ovmfplatform
