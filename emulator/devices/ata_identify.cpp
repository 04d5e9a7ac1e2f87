#include "emulator/devices/ata_identify.h"

#include <algorithm>

namespace emulator {
namespace {

void PutWord(IdentifyData& data, UINTN word, UINT16 value) {
  data[word * 2] = static_cast<UINT8>(value);
  data[word * 2 + 1] = static_cast<UINT8>(value >> 8);
}

// Word 255: signature 0xA5 in the low byte, and a high byte that makes all
// 512 bytes sum to zero.
void Seal(IdentifyData& data) {
  data[kIdentifyIntegrity * 2] = 0xA5;
  UINT8 sum = 0;
  for (UINTN i = 0; i < data.size() - 1; ++i) sum = static_cast<UINT8>(sum + data[i]);
  data[data.size() - 1] = static_cast<UINT8>(-sum);
}

void PutStrings(IdentifyData& data, const AtaIdentity& identity) {
  PutAtaString(data, kIdentifySerialNumber, 10, identity.serial);
  PutAtaString(data, kIdentifyFirmwareRevision, 4, identity.firmware);
  PutAtaString(data, kIdentifyModelNumber, 20, identity.model);
}

void PutAscii(InquiryData& data, UINTN offset, UINTN length, const std::string& text) {
  for (UINTN i = 0; i < length; ++i) data[offset + i] = i < text.size() ? static_cast<UINT8>(text[i]) : ' ';
}

}  // namespace

void PutAtaString(IdentifyData& data, UINTN first_word, UINTN words, const std::string& text) {
  for (UINTN i = 0; i < words * 2; ++i) {
    UINT8 c = i < text.size() ? static_cast<UINT8>(text[i]) : ' ';
    // Character 2k goes to the high byte of word k, character 2k+1 to its low byte.
    data[first_word * 2 + (i ^ 1)] = c;
  }
}

IdentifyData AtaIdentifyDevice(const AtaIdentity& identity, UINT64 sectors, bool removable) {
  IdentifyData data{};
  PutWord(data, kIdentifyGeneralConfiguration, removable ? 0x0080 : 0x0040);
  PutStrings(data, identity);
  PutWord(data, 47, 0x8010);                     // up to 16 sectors per DRQ block
  PutWord(data, kIdentifyCapabilities, 0x0300);  // LBA and DMA
  PutWord(data, 53, 0x0006);                     // words 64-70 and 88 valid
  UINT64 lba28 = std::min<UINT64>(sectors, 0x0FFFFFFF);
  PutWord(data, kIdentifyTotalSectors28, static_cast<UINT16>(lba28));
  PutWord(data, kIdentifyTotalSectors28 + 1, static_cast<UINT16>(lba28 >> 16));
  PutWord(data, 80, 0x01F0);  // major versions ATA/ATAPI-4 to ATA8-ACS
  PutWord(data, 82, 0x4000);
  PutWord(data, kIdentifyCommandSet2, 0x4400);  // 48-bit addressing supported
  PutWord(data, 86, 0x0400);                    // 48-bit addressing enabled
  for (UINTN i = 0; i < 4; ++i)
    PutWord(data, kIdentifyTotalSectors48 + i, static_cast<UINT16>(sectors >> (16 * i)));
  PutWord(data, 106, 0x4000);  // one logical sector per physical sector
  PutWord(data, kIdentifyRotationRate, identity.rotation_rate);
  Seal(data);
  return data;
}

IdentifyData AtapiIdentifyPacketDevice(const AtaIdentity& identity) {
  IdentifyData data{};
  // ATAPI, CD-ROM device type, removable media, 12-byte packets.
  PutWord(data, kIdentifyGeneralConfiguration, 0x8580);
  PutStrings(data, identity);
  PutWord(data, kIdentifyCapabilities, 0x0300);
  PutWord(data, 80, 0x01F0);
  Seal(data);
  return data;
}

InquiryData ScsiInquiryData(UINT8 peripheral_type, bool removable, const std::string& vendor,
                            const std::string& product, const std::string& revision) {
  InquiryData data{};
  data[0] = peripheral_type;
  data[1] = removable ? 0x80 : 0x00;
  data[2] = 0x05;  // SPC-3
  data[3] = 0x02;  // response data format
  data[4] = static_cast<UINT8>(data.size() - 5);
  PutAscii(data, 8, 8, vendor);
  PutAscii(data, 16, 16, product);
  PutAscii(data, 32, 4, revision);
  return data;
}

}  // namespace emulator
