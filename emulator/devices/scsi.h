// The SCSI commands, sense keys and additional sense codes that USB mass
// storage devices and their driver exchange (SPC-3, SBC-2, MMC), and the
// USB Bulk-Only Transport wrappers around them.
#pragma once

#include "uefi/base_types.h"

namespace emulator::scsi {

// Operation codes, byte 0 of the command block. A 6 or 10 at the end of a name is the length of
// that block in bytes.
constexpr UINT8 kTestUnitReady = 0x00;
constexpr UINT8 kRequestSense = 0x03;
constexpr UINT8 kInquiry = 0x12;
constexpr UINT8 kModeSense6 = 0x1A;
constexpr UINT8 kStartStopUnit = 0x1B;
constexpr UINT8 kPreventAllowMediumRemoval = 0x1E;
constexpr UINT8 kReadCapacity10 = 0x25;
constexpr UINT8 kRead10 = 0x28;
constexpr UINT8 kWrite10 = 0x2A;

// Sense keys, the low four bits of byte 2 in fixed-format sense data.
constexpr UINT8 kSenseNone = 0x00;
constexpr UINT8 kSenseNotReady = 0x02;
constexpr UINT8 kSenseIllegalRequest = 0x05;
constexpr UINT8 kSenseUnitAttention = 0x06;
constexpr UINT8 kSenseDataProtect = 0x07;

// Additional sense codes, byte 12 of the same data; they narrow down the sense key.
constexpr UINT8 kAscInvalidCommand = 0x20;
constexpr UINT8 kAscLbaOutOfRange = 0x21;
constexpr UINT8 kAscWriteProtected = 0x27;
constexpr UINT8 kAscMediumMayHaveChanged = 0x28;
constexpr UINT8 kAscMediumNotPresent = 0x3A;

constexpr UINTN kRequestSenseLength = 18;
constexpr UINTN kInquiryLength = 36;

// Bulk-Only Transport.
constexpr UINT32 kCbwSignature = 0x43425355;  // "USBC"
// The bytes 55 53 42 53 on the wire, read with Le32.
constexpr UINT32 kCswSignature = 0x53425355;  // "USBS"
constexpr UINTN kCbwLength = 31;
constexpr UINTN kCswLength = 13;
// Bit 7 of the wrapper's flags: set for data from device to host, clear for the other direction.
constexpr UINT8 kCbwDataIn = 0x80;
constexpr UINT8 kCswPassed = 0x00;
constexpr UINT8 kCswFailed = 0x01;
constexpr UINT8 kCswPhaseError = 0x02;

// Class requests of the mass-storage interface.
constexpr UINT8 kBulkOnlyReset = 0xFF;
constexpr UINT8 kGetMaxLun = 0xFE;

// USB interface codes.
constexpr UINT8 kMassStorageClass = 0x08;
constexpr UINT8 kSubClassUfi = 0x04;
constexpr UINT8 kSubClassSff8070i = 0x05;
constexpr UINT8 kSubClassScsi = 0x06;
constexpr UINT8 kProtocolBulkOnly = 0x50;

// SCSI fields are big-endian, the transport wrappers little-endian, hence both families. The top
// byte is widened first because a UINT8 promotes to int, where 0x80 << 24 does not fit.
inline UINT32 Be32(const UINT8* p) { return (UINT32{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline UINT16 Be16(const UINT8* p) { return static_cast<UINT16>((p[0] << 8) | p[1]); }
inline void PutBe32(UINT8* p, UINT32 v) {
  p[0] = static_cast<UINT8>(v >> 24);
  p[1] = static_cast<UINT8>(v >> 16);
  p[2] = static_cast<UINT8>(v >> 8);
  p[3] = static_cast<UINT8>(v);
}
inline void PutBe16(UINT8* p, UINT16 v) {
  p[0] = static_cast<UINT8>(v >> 8);
  p[1] = static_cast<UINT8>(v);
}
// The bytes 12 34 56 78 give 0x78563412; Be32 would give 0x12345678.
inline UINT32 Le32(const UINT8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (UINT32{p[3]} << 24); }
inline void PutLe32(UINT8* p, UINT32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<UINT8>(v >> (8 * i));
}

}  // namespace emulator::scsi
