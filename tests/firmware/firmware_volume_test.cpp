// Firmware volumes read back to the bytes they came from, and every fault
// the firmware would meet in silence (a wrong checksum, a misaligned file,
// a size past the end) is refused when reading.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/tools/driver_files.h"
#include "firmware/tools/ffs_section.h"
#include "firmware/tools/firmware_volume.h"

namespace {

using firmware::FfsFile;
using firmware::FirmwareVolume;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kLength = 0x4000;

// A volume with erase polarity 1, an FFS2 file system and a 4 KiB block map,
// holding no file.
FirmwareVolume EmptyVolume() {
  Bytes header(0x48, 0);
  const firmware::Guid ffs2 = *firmware::ParseGuid("8C8CE578-8A3D-4F1C-9935-896185C32DD3");
  std::memcpy(header.data() + 16, ffs2.bytes.data(), 16);
  for (int i = 0; i < 8; ++i) header[32 + i] = static_cast<uint8_t>(kLength >> (8 * i));
  std::memcpy(header.data() + 40, "_FVH", 4);
  header[44] = 0xFF, header[45] = 0x0E;  // erase polarity among the attributes
  header[48] = 0x48;
  header[55] = 2;
  header[56] = 4, header[61] = 0x10;  // 4 blocks of 0x1000, then the terminator
  uint16_t sum = 0;
  for (size_t i = 0; i < header.size(); i += 2) sum = static_cast<uint16_t>(sum + (header[i] | header[i + 1] << 8));
  const uint16_t checksum = static_cast<uint16_t>(-sum);
  header[50] = static_cast<uint8_t>(checksum), header[51] = static_cast<uint8_t>(checksum >> 8);
  FirmwareVolume volume;
  volume.header = header;
  volume.length = kLength;
  volume.erase_byte = 0xFF;
  return volume;
}

FfsFile File(uint8_t name, uint8_t attributes, size_t size) {
  FfsFile file;
  file.name.bytes[0] = name;
  file.type = firmware::kFileTypeFreeform;
  file.attributes = attributes;
  file.state = 0xF8;
  for (size_t i = 0; i < size; ++i) file.data.push_back(static_cast<uint8_t>(name + i));
  return file;
}

Bytes Serialized(const FirmwareVolume& volume) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(firmware::SerializeVolume(volume, &bytes, &error)) << error;
  return bytes;
}

// Three files: one with a data checksum, one that needs 4 KiB data alignment
// (so a pad file before it), one plain.
Bytes SampleVolume() {
  FirmwareVolume volume = EmptyVolume();
  volume.files = {File(1, firmware::kFileAttributeChecksum, 0x51), File(2, 0x28, 0x300), File(3, 0, 0x10)};
  firmware::RelayoutVolume(&volume);
  return Serialized(volume);
}

TEST(FirmwareVolume, ReadsBackToTheSameBytesWithPadsWhereAlignmentNeedsThem) {
  const Bytes bytes = SampleVolume();
  FirmwareVolume volume;
  std::string error;
  ASSERT_TRUE(firmware::ParseVolume(bytes, &volume, &error)) << error;
  ASSERT_EQ(volume.files.size(), 4u);
  EXPECT_EQ(volume.files[1].type, firmware::kFileTypePad);
  EXPECT_EQ(volume.files[2].name.bytes[0], 2);
  EXPECT_EQ(Serialized(volume), bytes);

  // The aligned file's data starts on its 4 KiB boundary.
  const size_t data = std::search(bytes.begin(), bytes.end(), volume.files[2].data.begin(),
                                  volume.files[2].data.end()) - bytes.begin();
  EXPECT_EQ(data % 0x1000, 0u);
}

TEST(FirmwareVolume, RelayoutAfterAFileGrewKeepsEveryFileAligned) {
  FirmwareVolume volume;
  std::string error;
  ASSERT_TRUE(firmware::ParseVolume(SampleVolume(), &volume, &error)) << error;
  volume.files[0].data.resize(0x1234, 0xAB);
  Bytes bytes;
  EXPECT_FALSE(firmware::SerializeVolume(volume, &bytes, &error));
  firmware::RelayoutVolume(&volume);
  bytes = Serialized(volume);
  FirmwareVolume again;
  ASSERT_TRUE(firmware::ParseVolume(bytes, &again, &error)) << error;
  EXPECT_EQ(again.files[again.Find(volume.files[0].name)].data, volume.files[0].data);
}

TEST(FirmwareVolume, RefusesFilesTheFirmwareWouldSkip) {
  // The first file's header lies at 0x48, its data at 0x60. Where a case
  // changes the header on purpose, the header checksum is made right again
  // so that only the fault named is left.
  constexpr size_t kFile = 0x48;
  struct Case {
    const char* what;
    size_t offset;
    uint8_t xor_value;
    bool fix_header_checksum;
  };
  const Case kCases[] = {
      {"header checksum", kFile + 16, 0x01, false},
      {"data checksum", kFile + 17, 0x01, false},
      {"file data byte under a data checksum", kFile + 24, 0x01, false},
      {"size past the volume end", kFile + 22, 0x40, true},
      {"data asks for 128-byte alignment", kFile + 19, 0x10, true},
      {"volume header checksum", 50, 0x01, false},
      {"byte in the free space", kLength - 1, 0x01, false},
  };
  for (const Case& c : kCases) {
    Bytes bytes = SampleVolume();
    bytes[c.offset] ^= c.xor_value;
    if (c.fix_header_checksum) {
      uint8_t sum = 0;
      for (size_t i = 0; i < 24; ++i)
        if (i != 16 && i != 17 && i != 23) sum = static_cast<uint8_t>(sum + bytes[kFile + i]);
      bytes[kFile + 16] = static_cast<uint8_t>(-sum);
    }
    FirmwareVolume volume;
    std::string error;
    EXPECT_FALSE(firmware::ParseVolume(bytes, &volume, &error)) << c.what;
  }
}

TEST(FirmwareVolume, RefusesFilesThatDoNotFit) {
  FirmwareVolume volume = EmptyVolume();
  volume.files = {File(1, 0, kLength)};
  Bytes bytes;
  std::string error;
  EXPECT_FALSE(firmware::SerializeVolume(volume, &bytes, &error));
}

TEST(DriverFiles, DependencyOfBootManagerWaitsForBothVariableProtocols) {
  const Bytes depex = firmware::BootManagerDepex();
  ASSERT_EQ(depex.size(), 2 * 17u + 2);
  EXPECT_EQ(depex[0], firmware::kDepexPush);
  EXPECT_EQ(firmware::FormatGuid(firmware::ReadGuid(&depex[1])), "1E5668E2-8481-11D4-BCF1-0080C73C8881");
  EXPECT_EQ(depex[17], firmware::kDepexPush);
  EXPECT_EQ(firmware::FormatGuid(firmware::ReadGuid(&depex[18])), "6441F818-6362-4E44-B570-7DBA31DD2453");
  EXPECT_EQ(depex[34], firmware::kDepexAnd);
  EXPECT_EQ(depex[35], firmware::kDepexEnd);
  EXPECT_EQ(firmware::DepexAllOf({}), (Bytes{firmware::kDepexTrue, firmware::kDepexEnd}));
}

TEST(DriverFiles, DriverFileHoldsDepexImageAndNameSections) {
  const FirmwareVolume volume = EmptyVolume();
  const Bytes pe32(0x101, 0x4D);
  const FfsFile file = firmware::MakeDriverFile(volume, {}, pe32, firmware::BootManagerDepex(), u"Name");
  EXPECT_EQ(file.type, firmware::kFileTypeDriver);
  EXPECT_EQ(file.state, 0xF8);
  std::vector<firmware::SectionRef> sections;
  std::string error;
  ASSERT_TRUE(firmware::ListSections(file.data.data(), file.data.size(), &sections, &error)) << error;
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].type, firmware::kSectionDxeDepex);
  EXPECT_EQ(sections[1].type, firmware::kSectionPe32);
  EXPECT_EQ(sections[1].BodySize(), pe32.size());
  EXPECT_EQ(sections[1].offset % 4, 0u);
  EXPECT_EQ(sections[2].type, firmware::kSectionUserInterface);
  EXPECT_EQ(sections[2].offset % 4, 0u);  // after the odd-sized image
}

TEST(Sections, SizePastTheStreamIsRefused) {
  const Bytes stream = {0x10, 0x00, 0x00, 0x19, 1, 2, 3, 4};
  std::vector<firmware::SectionRef> sections;
  std::string error;
  EXPECT_FALSE(firmware::ListSections(stream.data(), stream.size(), &sections, &error));
}

}  // namespace
