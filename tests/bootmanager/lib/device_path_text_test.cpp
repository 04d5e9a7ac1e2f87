/*
 * Checks the conversions between device paths and text, first against a fake converter with fixed
 * answers and then against the emulator's own converters. The fixture gives each test its own
 * platform; a test installs the from-text or to-text protocol there, calls the library and
 * compares the status, bytes or text that come back. Before the protocol is installed the calls
 * answer EFI_NOT_READY. Converted results are pool memory, which the caller hands back with
 * ReleasePool.
 */
#include "lib/device_path_text.h"

#include <gtest/gtest.h>

#include <string>

#include "emulator/devicepath/device_path_text.h"
#include "lib/pool_memory.h"
#include "tests/bootmanager/lib/device_path_bytes.h"
#include "tests/support/test_platform.h"
#include "uefi/protocols/device_path_text.h"

namespace bootmanager {
namespace {

using test::Bytes;
using test::BytesOf;
using test::Cat;
using test::EndEntire;
using test::HeapPath;
using test::Pci;

// A converter that knows one text, "Pci(0x1,0x0)", as a path and as a node,
// and gives every path it is asked about the text "Path".
struct FakeConverters {
  // The result is a pool copy because the tests give it back with ReleasePool. It holds a 6-byte
  // PCI node and a 4-byte end node, 10 bytes in all.
  static EFI_DEVICE_PATH_PROTOCOL* EFIAPI FromText(const CHAR16* text) {
    if (std::u16string(text) != u"Pci(0x1,0x0)") return nullptr;
    const Bytes path = Cat({Pci(1, 0), EndEntire()});
    return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(AllocateCopyBootPool(path.size(), path.data()));
  }
  // The protocol function gets no pointer to its converter, so the flags and the call count are
  // kept in static fields. Their values carry over from one test to the next.
  static CHAR16* EFIAPI ToText(const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN displayOnly, BOOLEAN allowShortcuts) {
    lastDisplayOnly = displayOnly;
    lastAllowShortcuts = allowShortcuts;
    ++calls;
    if (answerNull) return nullptr;
    // sizeof counts the terminator too: five characters of two bytes, 10 bytes.
    return static_cast<CHAR16*>(AllocateCopyBootPool(sizeof(u"Path"), u"Path"));
  }
  static inline bool answerNull = false;
  // This and the next field start out as the opposite of what the first test expects, so its
  // checks pass only if a call has set them.
  static inline bool lastDisplayOnly = true;
  static inline bool lastAllowShortcuts = false;
  static inline int calls = 0;

  // One function fills both slots, so converting a node and converting a path give the same bytes.
  EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL fromText{FromText, FromText};
  // The node-to-text slot is null: only whole paths are turned into text here, and a call through
  // that slot would crash.
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL toText{nullptr, ToText};
};

class DevicePathText : public ::testing::Test {
 protected:
  test_support::TestPlatform platform;
  FakeConverters converters;
};

TEST_F(DevicePathText, NotReadyUntilTheProtocolsExist) {
  // A non-null start value, so the null check below proves that the failing call cleared the
  // output.
  EFI_DEVICE_PATH_PROTOCOL* path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(1);
  EXPECT_EQ(TextToDevicePath(u"Pci(0x1,0x0)", &path), EFI_NOT_READY);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(TextToDevicePathNode(u"Pci(0x1,0x0)", &path), EFI_NOT_READY);
  const HeapPath pci(Cat({Pci(1, 0), EndEntire()}));
  CHAR16* text = nullptr;
  EXPECT_EQ(DevicePathToText(pci.Path(), &text), EFI_NOT_READY);

  // A protocol that appears later is found then.
  platform.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, &converters.fromText);
  platform.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &converters.toText);
  ASSERT_EQ(TextToDevicePath(u"Pci(0x1,0x0)", &path), EFI_SUCCESS);
  EXPECT_EQ(BytesOf(path, 10), Cat({Pci(1, 0), EndEntire()}));
  ReleasePool(path);
  ASSERT_EQ(DevicePathToText(pci.Path(), &text), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Path");
  EXPECT_FALSE(FakeConverters::lastDisplayOnly);
  EXPECT_TRUE(FakeConverters::lastAllowShortcuts);
  ReleasePool(text);
}

TEST_F(DevicePathText, ProtocolIsLocatedOnceAndKept) {
  platform.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, &converters.fromText);
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  ASSERT_EQ(TextToDevicePath(u"Pci(0x1,0x0)", &path), EFI_SUCCESS);
  ReleasePool(path);
  // Counted after the first conversion, which had to find the protocol. The node conversion that
  // follows must leave the count as it is, so both functions share the kept pointer.
  const size_t lookups = platform.ServiceCalls("LocateProtocol");
  ASSERT_EQ(TextToDevicePathNode(u"Pci(0x1,0x0)", &path), EFI_SUCCESS);
  ReleasePool(path);
  EXPECT_EQ(platform.ServiceCalls("LocateProtocol"), lookups);
}

TEST_F(DevicePathText, ResultsAsTheProtocolGivesThem) {
  platform.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, &converters.fromText);
  platform.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &converters.toText);
  EFI_DEVICE_PATH_PROTOCOL* path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(1);
  EXPECT_EQ(TextToDevicePath(u"Nonsense(", &path), EFI_SUCCESS) << "a null conversion is still a success";
  EXPECT_EQ(path, nullptr);
  // The protocol is installed here, so the status can come only from the missing output pointer.
  EXPECT_EQ(TextToDevicePath(u"Pci(0x1,0x0)", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToDevicePathNode(u"Pci(0x1,0x0)", nullptr), EFI_INVALID_PARAMETER);

  const HeapPath pci(Cat({Pci(1, 0), EndEntire()}));
  CHAR16* text = nullptr;
  EXPECT_EQ(DevicePathToText(pci.Path(), nullptr), EFI_INVALID_PARAMETER);
  // A null answer counts differently in this direction: from text it is a success with a null
  // path, to text it is EFI_NOT_FOUND.
  FakeConverters::answerNull = true;
  EXPECT_EQ(DevicePathToText(pci.Path(), &text), EFI_NOT_FOUND);
  EXPECT_EQ(text, nullptr);
}

TEST_F(DevicePathText, MalformedPathNeverReachesTheConverter) {
  platform.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &converters.toText);
  // The second node gives its length as 0, less than its own 4-byte header, so a walk over the
  // path could never step past it.
  const HeapPath malformed(Cat({Pci(1, 0), {1, 1, 0, 0}}));
  CHAR16* text = nullptr;
  FakeConverters::calls = 0;
  EXPECT_EQ(DevicePathToText(malformed.Path(), &text), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DevicePathToText(nullptr, &text), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FakeConverters::calls, 0);
}

// The same operations over the platform's own converters: a board-table text
// and back, and text the converter does not know, which it keeps as a file
// path node and reports as converted.
TEST_F(DevicePathText, RoundTripThroughThePlatformConverters) {
  // The results below go back through ReleasePool, so the converters need a matching allocator
  // before their first use.
  emulator::SetDevicePathTextAllocator(emulator::AllocatePool);
  platform.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, emulator::DevicePathFromTextProtocol());
  platform.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, emulator::DevicePathToTextProtocol());

  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  ASSERT_EQ(TextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)", &path), EFI_SUCCESS);
  ASSERT_NE(path, nullptr);
  const Bytes sata = {0x03, 0x12, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The SATA node follows the 12-byte PciRoot node and the 6-byte Pci node, so it starts at byte
  // 18.
  EXPECT_EQ(BytesOf(reinterpret_cast<const UINT8*>(path) + 12 + 6, 10), sata);
  CHAR16* text = nullptr;
  ASSERT_EQ(DevicePathToText(path, &text), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)");
  ReleasePool(text);
  ReleasePool(path);

  EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
  ASSERT_EQ(TextToDevicePathNode(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", &node),
            EFI_SUCCESS);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Type, MEDIA_DEVICE_PATH);
  EXPECT_EQ(node->SubType, MEDIA_FILEPATH_DP);
  ReleasePool(node);
  // Takes the allocator away again, since the setting lives outside the fixture.
  emulator::SetDevicePathTextAllocator(nullptr);
}

}  // namespace
}  // namespace bootmanager
