/*
 * Formats the test images' reports, with every character going out through OutByte. PutGuid and
 * PutBytes build on PutHex, which gives fixed-width fields.
 */
#include "debug_output.h"

namespace test_images {
namespace {

constexpr UINT16 kDebugConsolePort = 0x402;

}  // namespace

void OutByte(UINT16 port, UINT8 value) { __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void Put(const char* text) {
  while (*text != 0) OutByte(kDebugConsolePort, static_cast<UINT8>(*text++));
}

void PutHex(UINT64 value, int digits) {
  // Highest digit first, zeros included: 0x1F in 4 digits gives 001F.
  for (int i = digits - 1; i >= 0; --i)
    OutByte(kDebugConsolePort, static_cast<UINT8>("0123456789ABCDEF"[(value >> (4 * i)) & 0xF]));
}

void PutBytes(const UINT8* bytes, UINTN size) {
  for (UINTN i = 0; i < size; ++i) PutHex(bytes[i], 2);
}

void PutAscii(const UINT8* bytes, UINTN size) {
  for (UINTN i = 0; i < size; ++i)
    OutByte(kDebugConsolePort, bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '?');
}

void PutGuid(const EFI_GUID& guid) {
  PutHex(guid.Data1, 8);
  Put("-");
  PutHex(guid.Data2, 4);
  Put("-");
  PutHex(guid.Data3, 4);
  Put("-");
  // Data4 is a byte array and prints in memory order, while the three fields before it print as
  // numbers.
  PutBytes(guid.Data4, 2);
  Put("-");
  PutBytes(guid.Data4 + 2, 6);
}

}  // namespace test_images
