// Text lines on QEMU's debug console (I/O port 0x402), where the tests read
// what this platform driver saw.
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

void DebugPut(const char* text);
void DebugPutHex(UINT64 value, int digits);
// The four ASCII characters of an ACPI signature, '?' for any other byte.
void DebugPutSignature(UINT32 signature);

}  // namespace ovmfplatform
