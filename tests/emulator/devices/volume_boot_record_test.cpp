// The boot sectors of emulated volumes: the FAT type their size gives them,
// where that type keeps its extended boot signature and serial number, and
// that the file-system driver still finds each volume's files by it.
#include "emulator/devices/volume_boot_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "emulator/devices/disk_layout.h"

namespace emulator {
namespace {

TEST(VolumeBootRecord, TheFatTypeFollowsTheSizeAndPlacesTheExtendedBootRecord) {
  struct Case {
    const char* what;
    UINT64 blocks;
    UINT8 media;
    const char* type;  // the type text of the extended boot record
    UINTN signature;   // where 0x29 stands
  };
  const Case kCases[] = {
      {"a 1.44 MB floppy", 2880, kMediaDescriptorRemovable, "FAT12   ", 38},
      {"just under 16 MiB", (16 << 11) - 1, kMediaDescriptorFixed, "FAT12   ", 38},
      {"16 MiB", 16 << 11, kMediaDescriptorFixed, "FAT16   ", 38},
      {"just under 512 MiB", (512 << 11) - 1, kMediaDescriptorFixed, "FAT16   ", 38},
      {"512 MiB", 512 << 11, kMediaDescriptorFixed, "FAT32   ", 66},
      {"an 8 GiB stick", 8ULL << 21, kMediaDescriptorRemovable, "FAT32   ", 66},
  };
  for (const Case& c : kCases) {
    VolumeDirectory volumes;
    auto disk = BuildSuperfloppy(volumes, c.blocks, std::make_shared<FileTree>(), u"VOLUME", c.media);
    std::array<UINT8, 512> sector{};
    ASSERT_TRUE(disk->ReadBlocks(0, 1, sector.data())) << c.what;
    EXPECT_EQ(sector[c.signature], 0x29) << c.what;
    EXPECT_EQ(sector[c.signature == 38 ? 66 : 38], 0) << c.what << ": no signature in the other place";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sector[c.signature + 16]), 8), c.type) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sector[c.signature + 5]), 6), "VOLUME") << c.what;
    EXPECT_EQ(sector[21], c.media) << c.what;
    EXPECT_EQ(sector[510], 0x55) << c.what;
    EXPECT_EQ(sector[511], 0xAA) << c.what;
    const auto serial = EmulatedVolumeSerial(sector);
    ASSERT_TRUE(serial.has_value()) << c.what;
    UINT32 written = 0;
    std::memcpy(&written, &sector[c.signature + 1], 4);
    EXPECT_EQ(*serial, written) << c.what;
    EXPECT_NE(volumes.Find(*serial), nullptr) << c.what << ": the serial names the volume's files";
  }
}

}  // namespace
}  // namespace emulator
