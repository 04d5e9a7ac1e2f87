/*
 * Exercises LegacyBootFvImage, which takes a firmware file's path as text from the option's data,
 * loads the legacy ROM image in that file and boots it through BBS entry 250. Tests place an image
 * in an emulated firmware volume, set what the CSM model reports, install the model where one is
 * wanted and call Boot. Results are read from the status, the model's recorded LegacyBoot calls
 * and low memory, and the count of boot-services code pages, which shows whether the image's
 * memory was given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/platform_boot_configuration.h"
#include "emulator/core/firmware_volume.h"
#include "emulator/legacy/csm_model.h"
#include "legacy/legacy_boot.h"
#include "tests/bootmanager/boot/boot_fixture.h"

namespace legacy_boot_test {
namespace {

using Bytes = std::vector<UINT8>;

constexpr EFI_GUID kVolume = {0x5A1B2C3D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr EFI_GUID kImageFile = {0x0D1E2F30, 0x7777, 0x4888, {0x99, 0x99, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC}};
constexpr char16_t kImageText[] = u"FvFile(0d1e2f30-7777-4888-9999-aaaabbbbcccc)";

Bytes TextBytes(const std::u16string& text, bool terminated = true) {
  Bytes bytes(reinterpret_cast<const UINT8*>(text.data()),
              reinterpret_cast<const UINT8*>(text.data()) + text.size() * sizeof(char16_t));
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// A legacy ROM image: 55 AA, its size in 512-byte blocks, then code.
Bytes RomImage(UINT8 blocks, UINTN sectionSize) {
  // The claimed block count and the real section size are set apart, so a test can make the header
  // disagree with the data. sectionSize must be at least 3 for the header to fit.
  Bytes rom(sectionSize, 0x90);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = blocks;
  return rom;
}

class LegacyBootFvImage : public ::testing::Test, public boot_test::BootFixture {
 protected:
  LegacyBootFvImage() { bootmanager::mSystemConfiguration.LegacyBootEnabled = 1; }

  void AddImage(const Bytes& section) {
    platform.Emulator().Dxe().AddFirmwareVolume(
        {kVolume, {emulator::SectionFile(kImageFile, EFI_FV_FILETYPE_FREEFORM, {{EFI_SECTION_RAW, section}})}});
  }
  // Takes the bytes by value to have a writable buffer to pass on. Empty data becomes a null
  // pointer with size 0, and the option number 4 is what BootCurrent later holds.
  EFI_STATUS Boot(Bytes data) {
    return bootmanager::LegacyBootFvImage(nullptr, 4, data.empty() ? nullptr : data.data(),
                                          static_cast<UINT32>(data.size()));
  }

  emulator::CsmModel csm;
};

TEST_F(LegacyBootFvImage, RefusesOptionalDataThatIsNoTerminatedFileText) {
  AddImage(RomImage(1, 512));
  csm.Install();
  struct Case {
    const char* what;
    Bytes data;
    EFI_STATUS expected;
  };
  // Valid text with its terminator plus one stray byte, so the size is the only thing wrong with
  // it.
  Bytes odd = TextBytes(kImageText);
  odd.push_back(0);
  const Case kCases[] = {
      {"no optional data", {}, EFI_INVALID_PARAMETER},
      {"text without its terminating zero", TextBytes(kImageText, false), EFI_INVALID_PARAMETER},
      {"an odd size", odd, EFI_INVALID_PARAMETER},
      {"a path that ends in no file node", TextBytes(u"PciRoot(0x0)/Pci(0x1F,0x2)"), EFI_INVALID_PARAMETER},
      {"a file that no volume has", TextBytes(u"FvFile(11111111-2222-3333-4444-555555555555)"), EFI_NOT_FOUND},
  };
  for (const Case& c : kCases) EXPECT_EQ(Boot(c.data), c.expected) << c.what;
  EXPECT_TRUE(csm.LegacyBootCalls().empty());
}

TEST_F(LegacyBootFvImage, AnImageLongerThanItsSectionIsNotCopied) {
  AddImage(RomImage(4, 1024));  // claims 2048 bytes
  csm.Install();
  EXPECT_EQ(Boot(TextBytes(kImageText)), EFI_LOAD_ERROR);
  EXPECT_EQ(platform.Emulator().Memory().PagesInUse(EfiBootServicesCode), 0u);
}

TEST_F(LegacyBootFvImage, TheImageIsCopiedBelowVideoMemoryAndBootedThroughEntry250) {
  AddImage(RomImage(3, 2048));
  csm.Install();
  const Bytes data = TextBytes(kImageText);
  // A status that differs from success shows that the result of LegacyBoot itself comes back to
  // the caller.
  csm.legacy_boot_status = EFI_ABORTED;
  ASSERT_EQ(Boot(data), EFI_ABORTED);
  ASSERT_EQ(csm.LegacyBootCalls().size(), 1u);
  const auto& call = csm.LegacyBootCalls()[0];
  // A BBS node (type 5, subtype 1, 9 bytes long) with device type 0x00FF, zero status flags and an
  // empty string, then the 4-byte end node.
  EXPECT_EQ(call.bbs_path, (Bytes{5, 1, 9, 0, 0xFF, 0, 0, 0, 0, 0x7F, 0xFF, 4, 0}));
  EXPECT_EQ(call.load_options, data);
  const UINT8* entry = csm.BbsEntryBytes(250);
  UINT16 type = 0;
  UINT32 handler = 0;
  std::memcpy(&type, entry + BBS_DEVICE_TYPE_OFFSET, 2);
  std::memcpy(&handler, entry + BBS_INT18_HANDLER_OFFSET, 4);
  EXPECT_EQ(type, BBS_UNKNOWN);
  EXPECT_EQ(handler & 0xFFFF, 3u) << "entry at offset 3 of the image";
  // The handler is a real-mode far pointer with the offset in the low 16 bits and the segment in
  // the high 16, so the segment times 16 is where the image starts.
  const UINT32 address = (handler >> 16) << 4;
  EXPECT_LT(address + 3 * 512, 0xA0000u);
  const auto copied = csm.Low().Read(address, 3 * 512);
  EXPECT_EQ(Bytes(copied.begin(), copied.end()), RomImage(3, 3 * 512));
  EXPECT_TRUE(csm.Low().RegionLocked());
  EXPECT_TRUE(csm.Low().LockedWrites().empty());
  const emulator::Variable* current = platform.Variables().Find(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID);
  ASSERT_NE(current, nullptr) << "this road deletes nothing after the return";
  EXPECT_EQ(current->data, (Bytes{4, 0}));
}

TEST_F(LegacyBootFvImage, ATableWithoutEntry250HasNoPlaceForTheImage) {
  AddImage(RomImage(1, 512));
  // A count of 250 covers entries 0 to 249, so the entry the image needs is the first one past the
  // end.
  csm.ReportBbsCount(250);
  csm.Install();
  EXPECT_EQ(Boot(TextBytes(kImageText)), EFI_BUFFER_TOO_SMALL);
  EXPECT_TRUE(csm.LegacyBootCalls().empty());
  EXPECT_EQ(platform.Emulator().Memory().PagesInUse(EfiBootServicesCode), 0u) << "the image's pages are freed";
}

TEST_F(LegacyBootFvImage, WithoutALegacyBiosTheImagesPagesAreFreedAndTheInitialisationsStatusReturned) {
  AddImage(RomImage(1, 512));
  bootmanager::mSystemConfiguration.LegacyBootEnabled = 0;
  EXPECT_EQ(Boot(TextBytes(kImageText)), EFI_UNSUPPORTED) << "legacy boot disabled";
  EXPECT_EQ(platform.Emulator().Memory().PagesInUse(EfiBootServicesCode), 0u);
  // With the switch on again the same call gets past the configuration check and fails for want of
  // a CSM, which this test does not install.
  bootmanager::mSystemConfiguration.LegacyBootEnabled = 1;
  EXPECT_EQ(Boot(TextBytes(kImageText)), EFI_NOT_FOUND) << "no CSM installed";
  EXPECT_EQ(platform.Emulator().Memory().PagesInUse(EfiBootServicesCode), 0u);
}

}  // namespace
}  // namespace legacy_boot_test
