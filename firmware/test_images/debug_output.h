// Text on QEMU's debug console (I/O port 0x402), where the QEMU tests read
// what the test images report.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "uefi/base_types.h"

namespace test_images {

void OutByte(UINT16 port, UINT8 value);
void Put(const char* text);
void PutHex(UINT64 value, int digits);
void PutBytes(const UINT8* bytes, UINTN size);
// Printable ASCII as it is, any other byte as '?'.
void PutAscii(const UINT8* bytes, UINTN size);
// A GUID in its registry form, upper-case hex (8-4-4-4-12).
void PutGuid(const EFI_GUID& guid);

}  // namespace test_images
