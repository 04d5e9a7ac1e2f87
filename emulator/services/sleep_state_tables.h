// Small ACPI tables of a platform's sleep states, for the boot manager's
// capsule step: a FADT whose PM1a_CNT_BLK names the PM1a control port, and a
// DSDT whose AML defines the \_S3_ and \_S5_ packages in the usual encoding
//   08 '_S3_' 12 <length> <count> 0A <SLP_TYPa> ...
// Both come with correct checksums, ready for AcpiSupport::InstallAcpiTable.
#pragma once

#include <vector>

#include "uefi/uefi.h"

namespace emulator {

std::vector<UINT8> FadtWithPm1aControlBlock(UINT32 port);
// `s5_first` puts \_S5_ before \_S3_ in the AML.
std::vector<UINT8> DsdtWithSleepTypes(UINT8 s3, UINT8 s5, bool s5_first = false);

}  // namespace emulator
