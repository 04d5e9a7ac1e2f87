// Debian's OVMF code image opened down to its DXE volume and written back
// with our driver in place of the firmware's BDS and an application added:
// everything the firmware finds by size or position stays where it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "firmware/tools/code_image.h"
#include "firmware/tools/driver_files.h"
#include "firmware/tools/ffs_section.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kStockCode[] = "/usr/share/OVMF/OVMF_CODE.fd";

// A file that cannot be opened gives an empty result and no error, so the tests check for that
// before going on.
Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Uses EXPECT because the ASSERT macros of GoogleTest work only in functions that return void.
firmware::CodeImage Open(Bytes flash) {
  firmware::CodeImage image;
  std::string error;
  EXPECT_TRUE(firmware::LoadCodeImage(std::move(flash), &image, &error)) << error;
  return image;
}

// Lists the sections of the unpacked payload, so that their places can be compared before and
// after a rebuild.
std::vector<firmware::SectionRef> PayloadSections(const firmware::CodeImage& image) {
  std::vector<firmware::SectionRef> sections;
  std::string error;
  EXPECT_TRUE(firmware::ListSections(image.payload.data(), image.payload.size(), &sections, &error)) << error;
  return sections;
}

TEST(CodeImage, StockImageOpensDownToTheDxeVolumeWithItsBdsDriver) {
  const Bytes flash = ReadFile(kStockCode);
  ASSERT_FALSE(flash.empty()) << kStockCode << " missing: the ovmf package is part of the test platform";
  const firmware::CodeImage image = Open(flash);
  EXPECT_EQ(image.dxe.length, 0xC00000u);
  // The three values are packed as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93, which is
  // 0x5D.
  EXPECT_EQ(image.lzma.properties, 0x5D);  // lc 3, lp 0, pb 2
  EXPECT_EQ(image.lzma.dictionary_size, 1u << 24);
  const int bds = firmware::FindBdsDriver(image.dxe);
  // A negative index means that no such driver was found, and the next line uses it as an index.
  ASSERT_GE(bds, 0);
  EXPECT_EQ(image.dxe.files[bds].type, firmware::kFileTypeDriver);
}

TEST(CodeImage, PatchedImageHoldsOurFilesAndKeepsSizesAndOffsets) {
  const Bytes flash = ReadFile(kStockCode);
  ASSERT_FALSE(flash.empty()) << kStockCode << " missing: the ovmf package is part of the test platform";
  firmware::CodeImage image = Open(flash);
  // Taken before the image is edited, as the measure for the rebuilt one.
  const std::vector<firmware::SectionRef> stock_sections = PayloadSections(image);
  const int bds = firmware::FindBdsDriver(image.dxe);
  // The name is copied now because the file at this index is replaced below.
  const firmware::Guid stock_bds = image.dxe.files[bds].name;

  // A stand-in image that names the BDS protocol, as BootManagerDriver does.
  Bytes driver(0x3001, 0xCC);
  const firmware::Guid bds_protocol = *firmware::ParseGuid("665E3FF6-46CC-11D4-9A38-0090273FC14D");
  std::copy(bds_protocol.bytes.begin(), bds_protocol.bytes.end(), driver.begin() + 0x100);
  const firmware::Guid ours = *firmware::ParseGuid("8F2AC1B6-4D1E-4A57-9C3E-217D605BA411");
  const firmware::Guid shell = *firmware::ParseGuid("C57AD6B7-0515-40A8-9D21-551652854E37");
  // The new driver takes the index of the old one, while the application and the tables are added
  // with PutFile.
  image.dxe.files[bds] = firmware::MakeDriverFile(image.dxe, ours, driver, firmware::BootManagerDepex(), u"Ours");
  firmware::PutFile(&image.dxe, firmware::MakeApplicationFile(image.dxe, shell, Bytes(0x777, 0x11), u"App"));
  // A freeform file keeps its section stream as given.
  const firmware::Guid tables = *firmware::ParseGuid("7E374E25-8E01-4FEE-87F2-390C23C606CD");
  // One complete section: a 24-bit size of 12, low byte first, the type 0x19 for raw data, and
  // eight bytes of content.
  const Bytes raw_sections = {0x0C, 0x00, 0x00, 0x19, 'A', 'P', 'I', 'C', 0x24, 0x00, 0x00, 0x00};
  firmware::PutFile(&image.dxe, firmware::MakeFreeformFile(image.dxe, tables, raw_sections));
  // Files of other sizes have come in, so the volume is laid out again before the image is built
  // from it.
  firmware::RelayoutVolume(&image.dxe);

  Bytes patched;
  std::string error;
  ASSERT_TRUE(firmware::BuildCodeImage(&image, &patched, &error)) << error;
  EXPECT_EQ(patched.size(), flash.size());

  // The result is opened from its bytes alone, so the checks below see what was written and not
  // the edited structures.
  const firmware::CodeImage again = Open(patched);
  EXPECT_EQ(again.payload.size(), image.payload.size());
  const std::vector<firmware::SectionRef> sections = PayloadSections(again);
  // The counts must agree before the loop indexes both lists.
  ASSERT_EQ(sections.size(), stock_sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].offset, stock_sections[i].offset);
    EXPECT_EQ(sections[i].size, stock_sections[i].size);
  }
  EXPECT_EQ(again.dxe.Find(stock_bds), -1);
  EXPECT_EQ(firmware::FindBdsDriver(again.dxe), again.dxe.Find(ours));
  ASSERT_GE(again.dxe.Find(shell), 0);
  EXPECT_EQ(again.dxe.files[again.dxe.Find(shell)].type, firmware::kFileTypeApplication);
  ASSERT_GE(again.dxe.Find(tables), 0);
  EXPECT_EQ(again.dxe.files[again.dxe.Find(tables)].type, firmware::kFileTypeFreeform);
  EXPECT_EQ(again.dxe.files[again.dxe.Find(tables)].data, raw_sections);

  // The compressed data carries the real uncompressed size, never "unknown".
  const firmware::FfsFile& outer = again.outer.files[again.outer_file];
  // Steps over the section's four-byte header and its guided fields to the start of the LZMA data.
  const uint8_t* lzma = outer.data.data() + again.guided_offset + 4 + again.guided_fields.size();
  uint64_t size = 0;
  // The LZMA header has one byte of properties and four of dictionary size, so the uncompressed
  // size starts at offset 5: eight bytes, lowest first. An unknown size would be stored as all
  // ones.
  for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(lzma[5 + i]) << (8 * i);
  EXPECT_EQ(size, again.payload.size());
}

TEST(Lzma, CompressedDataDecodesToTheInputWithItsSizeInTheHeader) {
  Bytes input;
  // The largest product is just under 700000, well within an int; the cast keeps the low byte,
  // which gives a long, regular pattern.
  for (int i = 0; i < 100000; ++i) input.push_back(static_cast<uint8_t>(i * 7 / 13));
  const firmware::LzmaProperties properties;
  Bytes compressed;
  std::string error;
  ASSERT_TRUE(firmware::LzmaCompress(input, properties, &compressed, &error)) << error;
  EXPECT_EQ(compressed[0], 0x5D);
  Bytes output;
  firmware::LzmaProperties read;
  ASSERT_TRUE(firmware::LzmaDecompress(compressed.data(), compressed.size(), &output, &read, &error)) << error;
  EXPECT_EQ(output, input);
  EXPECT_EQ(read.dictionary_size, properties.dictionary_size);

  // A header that promises more than the stream holds is refused.
  compressed[5] ^= 0x01;
  EXPECT_FALSE(firmware::LzmaDecompress(compressed.data(), compressed.size(), &output, &read, &error));
}

}  // namespace
