/*
 * Checks the built-in table of default load options, the function that maps a visit position to a
 * row, and the conversion of table text to device paths. The built-in table is checked for its
 * layout in memory, while small hand-made views drive the row lookup to its limits. The text test
 * first runs without the platform's text service, to show which form is converted without it, and
 * then installs the service for ordinary paths.
 */
#include "tables/default_load_option_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/pool_memory.h"
#include "protocols/boot_option_node.h"
#include "tables/table_device_path.h"
#include "tests/bootmanager/options/load_option_bytes.h"
#include "tests/support/emulated_platform.h"

namespace bootmanager {
namespace {

using namespace test;

TEST(DefaultLoadOptionTable, OrderBlockLiesRightBehindTheRows) {
  const DefaultLoadOptionTableView& table = DefaultLoadOptionTable;
  ASSERT_EQ(table.RowCapacity, 23u);
  EXPECT_EQ(table.Rows[22].Flags & kDefaultRowEndOfTable, 1u);
  // Takes the address just past the last row, so any padding or reordering between the rows and
  // the block fails the checks below.
  const auto* block = reinterpret_cast<const UINT8*>(table.Rows + table.RowCapacity);
  EXPECT_EQ(std::memcmp(block, "$BOD", 4), 0);
  EXPECT_EQ(block[4], 0x80);
  EXPECT_EQ(block[5], 0x17);
  EXPECT_EQ(block[6], 'N');
  // With 'N' as the remap byte, a position is the row index itself.
  for (UINTN i = 0; i < 23; ++i) EXPECT_EQ(DefaultLoadOptionRowAt(table, i), &table.Rows[i]);
}

TEST(DefaultLoadOptionTable, VisitsStayInsideTheTable) {
  const DEFAULT_LOAD_OPTION_ROW rows[3] = {};
  // With remapping on, position 0 gives order[0] = 2 and so rows[2]. Position 2 gives order[2] =
  // 7, which is outside the three rows and must yield null instead of a read past them.
  const UINT8 order[] = {2, 0, 7};
  struct Case {
    const char* what;
    DefaultLoadOptionTableView table;
    UINTN position;
    const DEFAULT_LOAD_OPTION_ROW* expected;
  };
  const Case cases[] = {
      {"table order", {rows, 3, 'N', order, 3}, 1, &rows[1]},
      {"table order past the rows", {rows, 3, 'N', order, 3}, 3, nullptr},
      {"remapped", {rows, 3, 'Y', order, 3}, 0, &rows[2]},
      {"remapped index past the rows", {rows, 3, 'Y', order, 3}, 2, nullptr},
      {"remap list used up", {rows, 3, 'Y', order, 2}, 2, nullptr},
      {"any other remap value is table order", {rows, 3, 'y', order, 3}, 0, &rows[0]},
      {"no more than 256 visits", {rows, 3, 'N', order, 3}, 256, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DefaultLoadOptionRowAt(c.table, c.position), c.expected);
  }
}

Bytes BootOptionNode(const EFI_GUID& provider, std::initializer_list<UINT8> indexes) {
  // Type 3, subtype 10 is a messaging vendor node. The length is 4 + 16 + 16 = 36 plus one byte
  // per index, so one index gives 37. It has to stay below 256, as the high length byte is fixed
  // at 0.
  Bytes node = {3, 10, static_cast<UINT8>(36 + indexes.size()), 0};
  node = Cat({node, BytesOf(&BOOT_OPTION_PROTOCOL_VENDOR_GUID, 16), BytesOf(&provider, 16), Bytes(indexes)});
  return Cat({node, EndEntire()});
}

TEST(TableDevicePath, BootOptionProtocolTextIsConvertedHere) {
  test_support::EmulatedPlatform platform;
  constexpr EFI_GUID kAtaHdd = {0x5962AF91, 0x4456, 0x419F, {0xA7, 0xB9, 0x1F, 0x4F, 0x89, 0x2A, 0xB0, 0xF6}};
  struct Case {
    const char16_t* text;
    Bytes expected;  // empty: a null path
  };
  // The index is optional and must fit a UINT8, so 256 is refused. A missing parenthesis, a
  // further node behind the text or a GUID with misplaced separators is refused as well.
  const Case cases[] = {
      {u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6)", BootOptionNode(kAtaHdd, {})},
      {u"BootOptionProtocol(5962AF91-4456-419F-A7B9-1F4F892AB0F6, 02)", BootOptionNode(kAtaHdd, {2})},
      {u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6,9)", BootOptionNode(kAtaHdd, {9})},
      {u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6", {}},
      {u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6)/Pci(0x1,0x0)", {}},
      {u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 256)", {}},
      {u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f)", {}},
      {u"BootOptionProtocol(5962af91+4456-419f-a7b9-1f4f892ab0f6)", {}},
      {u"BootOptionProtocol(5962af91-4456-419f-a7b91f4f-892ab0f6)", {}},
      {u"BootOptionProtocol(", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // An invalid non-null start value, so that a null result shows the function wrote it.
    EFI_DEVICE_PATH_PROTOCOL* path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(1);
    // No platform service is installed: this form never needs it.
    ASSERT_EQ(TableTextToDevicePath(c.text, &path), EFI_SUCCESS);
    if (c.expected.empty()) {
      // Malformed text still returns EFI_SUCCESS, so callers have to test the path as well as the
      // status.
      EXPECT_EQ(path, nullptr);
      continue;
    }
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(BytesOf(path, c.expected.size()), c.expected);
    ReleasePool(path);
  }
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  // Other text needs the platform's converter, which is not installed until the next line.
  EXPECT_EQ(TableTextToDevicePath(u"PciRoot(0x0)", &path), EFI_NOT_READY);
  platform.InstallDevicePathText();
  ASSERT_EQ(TableTextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x2)", &path), EFI_SUCCESS);
  // 22 bytes are a 12-byte ACPI node, a 6-byte PCI node and the 4-byte end node.
  EXPECT_EQ(BytesOf(path, 22), Cat({Acpi(), Pci(0x1F, 2), EndEntire()}));
  ReleasePool(path);
}

}  // namespace
}  // namespace bootmanager
