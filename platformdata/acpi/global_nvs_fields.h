// The fields of the GNVS area. Offsets are an interface shared with the
// platform's ACPI code.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

// The fields taken from the driver's copy of "Setup" and the constant ones.
void WriteSetupFields(UINT8* area, const UINT8* setup);
// The fields read from the chipset: processor count, the memory controller
// window at `memoryControllerBase`, the host bridge's configuration space.
void WriteChipsetFields(UINT8* area, UINTN processorCount, UINT64 memoryControllerBase);
// The fields taken from "System" and the per-component setup variables.
void WriteComponentFields(UINT8* area);
// The processor signature from CPUID leaf 1.
void WriteProcessorSignature(UINT8* area);
// The thermal device's base address and its second register, as they are now.
void WriteHandOverFields(UINT8* area);

}  // namespace platformdata
