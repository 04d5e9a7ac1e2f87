// The identification data an ATA or ATAPI device returns: the 512 bytes of
// IDENTIFY DEVICE (IDENTIFY PACKET DEVICE for ATAPI), and the 36 bytes of a
// SCSI INQUIRY that ATAPI and USB devices answer.
//
// ATA keeps its strings (serial number, firmware revision, model) two
// characters per 16-bit word with the first character in the high byte, so
// the bytes of "QEMU HARDDISK" are stored as "EQUMH RADDSI K". Strings are
// padded with spaces to their field's length and cut at it.
#pragma once

#include <array>
#include <string>

#include "uefi/base_types.h"

namespace emulator {

struct AtaIdentity {
  std::string model = "EMULATED HARDDISK";
  std::string serial = "EMU0000000001";
  std::string firmware = "1.0";
  // Nominal media rotation rate (word 217): 1 for a solid-state device, 0 not reported.
  UINT16 rotation_rate = 0;
};

// Word offsets of the IDENTIFY fields the devices fill in.
constexpr UINTN kIdentifyGeneralConfiguration = 0;
constexpr UINTN kIdentifySerialNumber = 10;      // 10 words
constexpr UINTN kIdentifyFirmwareRevision = 23;  // 4 words
constexpr UINTN kIdentifyModelNumber = 27;       // 20 words (bytes 54-93)
constexpr UINTN kIdentifyCapabilities = 49;
constexpr UINTN kIdentifyTotalSectors28 = 60;  // 2 words
constexpr UINTN kIdentifyCommandSet2 = 83;
constexpr UINTN kIdentifyTotalSectors48 = 100;  // 4 words
constexpr UINTN kIdentifyRotationRate = 217;
constexpr UINTN kIdentifyIntegrity = 255;

using IdentifyData = std::array<UINT8, 512>;

// IDENTIFY DEVICE of a disk with `sectors` 512-byte sectors.
IdentifyData AtaIdentifyDevice(const AtaIdentity& identity, UINT64 sectors, bool removable);
// IDENTIFY PACKET DEVICE of an ATAPI CD/DVD drive (removable media).
IdentifyData AtapiIdentifyPacketDevice(const AtaIdentity& identity);

// SCSI peripheral device types.
constexpr UINT8 kScsiDirectAccess = 0x00;
constexpr UINT8 kScsiCdRom = 0x05;

using InquiryData = std::array<UINT8, 36>;

// Standard INQUIRY data: vendor (8 characters), product (16), revision (4).
InquiryData ScsiInquiryData(UINT8 peripheral_type, bool removable, const std::string& vendor,
                            const std::string& product, const std::string& revision);

// A string field as ATA stores it: `words` words, space padded, bytes swapped in each word.
void PutAtaString(IdentifyData& data, UINTN first_word, UINTN words, const std::string& text);

}  // namespace emulator
