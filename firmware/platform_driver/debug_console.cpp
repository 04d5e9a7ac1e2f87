/*
 * Writes text, hexadecimal numbers and table signatures to the port byte by byte.
 */
#include "debug_console.h"

namespace ovmfplatform {
namespace {

constexpr UINT16 kDebugConsolePort = 0x402;

void OutByte(UINT8 value) { __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(kDebugConsolePort)); }

}  // namespace

void DebugPut(const char* text) {
  while (*text != 0) OutByte(static_cast<UINT8>(*text++));
}

void DebugPutHex(UINT64 value, int digits) {
  // Highest digit first, with leading zeros: 0x2A in 4 digits gives 002A.
  for (int i = digits - 1; i >= 0; --i) OutByte(static_cast<UINT8>("0123456789ABCDEF"[(value >> (4 * i)) & 0xF]));
}

void DebugPutSignature(UINT32 signature) {
  // Lowest byte first, the order of the characters in memory.
  for (int i = 0; i < 4; ++i) {
    const UINT8 c = static_cast<UINT8>(signature >> (8 * i));
    OutByte(c >= 0x20 && c < 0x7F ? c : '?');
  }
}

}  // namespace ovmfplatform
