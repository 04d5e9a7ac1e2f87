/*
 * Exercises the two device path text protocols through an allocator that records each live buffer
 * in a set, so a test checks both the converted value and the ownership of the result. The fixture
 * installs that allocator before a test, puts the default back afterwards and then expects the set
 * to be empty, so a result has to pass through RecordedFree before its test ends. Refused input
 * and failed allocation are both expected to come back as null. The last test runs outside the
 * fixture and releases a default-allocator result with plain free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "emulator/devicepath/device_path_text.h"

namespace emulator {
namespace {

using Bytes = std::vector<uint8_t>;

// A pool stand-in that records what it handed out, as the emulator core's pool does.
std::set<void*> gHandedOut;
// Shared by the whole program: a test that sets it has to clear it again, or conversions in later
// tests get null.
bool gFail = false;

void* RecordingAllocate(UINTN size) {
  if (gFail) return nullptr;
  void* buffer = std::malloc(size);
  gHandedOut.insert(buffer);
  return buffer;
}

// A failed ASSERT leaves only this function, before std::free, so a foreign pointer is reported
// but not released and the calling test goes on.
void RecordedFree(void* buffer) {
  ASSERT_EQ(gHandedOut.erase(buffer), 1u) << "freed a buffer the allocator did not hand out";
  std::free(buffer);
}

Bytes PathBytes(const EFI_DEVICE_PATH_PROTOCOL* path, size_t size) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(path);
  return Bytes(bytes, bytes + size);
}

// Text in a heap block of exactly its size, so that a read past its terminator is caught.
std::unique_ptr<CHAR16[]> ExactText(std::u16string_view text) {
  auto copy = std::make_unique<CHAR16[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size() * sizeof(CHAR16));
  copy[text.size()] = 0;
  return copy;
}

class TextProtocols : public ::testing::Test {
 protected:
  void SetUp() override { SetDevicePathTextAllocator(RecordingAllocate); }
  void TearDown() override {
    SetDevicePathTextAllocator(nullptr);
    EXPECT_TRUE(gHandedOut.empty()) << "results left unfreed";
  }
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* toText_ = DevicePathToTextProtocol();
  EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* fromText_ = DevicePathFromTextProtocol();
};

TEST_F(TextProtocols, MembersConvertBothWaysIntoAllocatorBuffers) {
  const std::u16string text = u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)";
  auto input = ExactText(text);
  EFI_DEVICE_PATH_PROTOCOL* path = fromText_->ConvertTextToDevicePath(input.get());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(gHandedOut.count(path), 1u);
  // The protocol returns a bare pointer with no size, so the direct conversion supplies the length
  // to compare as well as the bytes.
  const Bytes expected = *TextToDevicePath(text);
  EXPECT_EQ(PathBytes(path, expected.size()), expected);

  CHAR16* back = toText_->ConvertDevicePathToText(path, false, true);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(gHandedOut.count(back), 1u);
  EXPECT_EQ(std::u16string(back), text);
  RecordedFree(back);

  // With the last argument false the shortcut PciRoot(0x0) is spelled out as its general Acpi
  // form; the other nodes read the same either way.
  CHAR16* full = toText_->ConvertDevicePathToText(path, false, false);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(std::u16string(full), u"Acpi(PNP0A03,0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)");
  RecordedFree(full);

  // Given the start of a three-node path, the node conversion stops after the first node.
  CHAR16* first = toText_->ConvertDeviceNodeToText(path, false, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first), u"PciRoot(0x0)");
  RecordedFree(first);
  RecordedFree(path);

  auto nodeText = ExactText(u"Ata(Primary,Master,0x0)");
  EFI_DEVICE_PATH_PROTOCOL* node = fromText_->ConvertTextToDeviceNode(nodeText.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(PathBytes(node, 8), (Bytes{0x03, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}));
  RecordedFree(node);
}

TEST_F(TextProtocols, UnknownTextSucceedsAsFilePathNode) {
  auto input = ExactText(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)");
  EFI_DEVICE_PATH_PROTOCOL* path = fromText_->ConvertTextToDevicePath(input.get());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->Type, MEDIA_DEVICE_PATH);
  EXPECT_EQ(path->SubType, MEDIA_FILEPATH_DP);
  // A 4-byte header, then the 56 characters and their terminator at 2 bytes each: 4 + 114 = 118.
  EXPECT_EQ(DevicePathNodeLength(path), 4 + 2 * (56 + 1));
  CHAR16* back = toText_->ConvertDevicePathToText(path, false, true);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::u16string(back), input.get());
  RecordedFree(back);
  RecordedFree(path);
}

TEST_F(TextProtocols, RefusedInputGivesNull) {
  EXPECT_EQ(fromText_->ConvertTextToDevicePath(nullptr), nullptr);
  EXPECT_EQ(fromText_->ConvertTextToDeviceNode(nullptr), nullptr);
  EXPECT_EQ(toText_->ConvertDevicePathToText(nullptr, false, true), nullptr);
  EXPECT_EQ(toText_->ConvertDeviceNodeToText(nullptr, false, true), nullptr);

  // One bad node, here a Pci with three arguments, refuses the whole path; the good node before it
  // is not returned.
  auto malformed = ExactText(u"PciRoot(0x0)/Pci(0x1F,0x2,0x0)");
  EXPECT_EQ(fromText_->ConvertTextToDevicePath(malformed.get()), nullptr);

  // The length field says 2, less than the 4-byte header that holds it.
  const uint8_t shortNode[] = {0x01, 0x01, 0x02, 0x00};
  EXPECT_EQ(toText_->ConvertDeviceNodeToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(shortNode),
                                             false, true),
            nullptr);
  EXPECT_TRUE(gHandedOut.empty());
}

// Without a size the walk is bounded by the limit: a path of valid nodes whose end node does
// not come within it is refused, and nothing past the limit is read.
TEST_F(TextProtocols, PathWithoutEndWithinLimitIsRefused) {
  // The nodes fill the block to its last byte, which needs a limit divisible by 4, so a walk that
  // goes on past the limit leaves the allocation.
  auto nodes = std::make_unique<uint8_t[]>(kDevicePathSizeLimit);
  for (UINTN offset = 0; offset < kDevicePathSizeLimit; offset += 4) {
    const uint8_t unknownNode[] = {0x01, 0x7E, 0x04, 0x00};
    std::memcpy(&nodes[offset], unknownNode, 4);
  }
  const auto* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(nodes.get());
  EXPECT_EQ(toText_->ConvertDevicePathToText(path, false, true), nullptr);

  // The same nodes with the end node as the last 4 bytes of the limit convert.
  const uint8_t end[] = {0x7F, 0xFF, 0x04, 0x00};
  std::memcpy(&nodes[kDevicePathSizeLimit - 4], end, 4);
  CHAR16* text = toText_->ConvertDevicePathToText(path, false, true);
  ASSERT_NE(text, nullptr);
  // The text goes on for thousands of nodes; its first 14 characters are exactly the first node.
  EXPECT_EQ(std::u16string(text, 14), u"Path(0x1,0x7E)");
  RecordedFree(text);
}

TEST_F(TextProtocols, FailedAllocationGivesNull) {
  auto input = ExactText(u"PciRoot(0x0)");
  gFail = true;
  EXPECT_EQ(fromText_->ConvertTextToDevicePath(input.get()), nullptr);
  EXPECT_EQ(fromText_->ConvertTextToDeviceNode(input.get()), nullptr);
  // Built while allocation fails: the direct conversion returns a vector and does not draw on the
  // protocol allocator.
  const Bytes path = *TextToDevicePath(u"PciRoot(0x0)");
  const auto* raw = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data());
  EXPECT_EQ(toText_->ConvertDevicePathToText(raw, false, true), nullptr);
  EXPECT_EQ(toText_->ConvertDeviceNodeToText(raw, false, true), nullptr);
  gFail = false;
}

// Null selects the default allocator explicitly, so the result does not depend on which tests ran
// before.
TEST(TextProtocolsDefaultAllocator, ResultsAreMallocBuffers) {
  SetDevicePathTextAllocator(nullptr);
  auto input = ExactText(u"PciRoot(0x0)");
  EFI_DEVICE_PATH_PROTOCOL* path = DevicePathFromTextProtocol()->ConvertTextToDevicePath(input.get());
  ASSERT_NE(path, nullptr);
  std::free(path);
}

}  // namespace
}  // namespace emulator
