/*
 * Checks how a stored load option value becomes a record and how a record becomes a stored value
 * again. ParseLoadOption is fed whole, cut and malformed values and must hand out either a
 * complete record or none; BuildLoadOptionImage goes the other way, and LoadOptionsEqual compares
 * two records. The records live in the platform's pool, so each test has to free what it receives
 * before the fixture's TearDown counts the buffers still alive.
 */
#include "options/load_option.h"

#include <gtest/gtest.h>

#include "emulator/core/crc32.h"
#include "lib/pool_memory.h"
#include "tests/bootmanager/options/load_option_bytes.h"
#include "tests/support/emulated_platform.h"

namespace bootmanager {
namespace {

using namespace test;

class LoadOption : public ::testing::Test {
 protected:
  // A leak in any test shows up here, so every record a test gets must go through
  // FreeLoadOptionRecord before the test ends.
  void TearDown() override { EXPECT_EQ(platform.LivePoolBuffers(), 0u); }
  test_support::EmulatedPlatform platform;
};

// Every value below comes from a variable the running system may have written.
TEST_F(LoadOption, ParseAcceptsWhatAddsUpAndRefusesEverythingElse) {
  // Each path brings its own end node, so the list holds two whole paths and PathCount must be 2.
  const Bytes twoPaths = Cat({PciPath(1), PciPath(2)});
  const Bytes whole = LoadOptionValue(1, u"Disk", PciPath(1));
  // The refused cases leave out paths and optional, which are then zero and never looked at.
  struct Case {
    const char* what;
    Bytes value;
    EFI_STATUS expected;
    UINT64 paths;
    UINT32 optional;
  };
  // A description needs its two-byte terminator: with 'D', 0, 0 only half of it is there, and a
  // bare 6-byte header has none at all. A node length of 2 is less than the node's own 4-byte
  // header. In the case after it, the list stops two bytes into an end node. An instance end only
  // separates instances, so it cannot close the list.
  const Case cases[] = {
      {"exactly header + description + path, no optional data", LoadOptionValue(1, u"Disk", PciPath(1)),
       EFI_SUCCESS, 1, 0},
      {"optional data behind the path", LoadOptionValue(1, u"Disk", PciPath(1), {9, 8, 7}), EFI_SUCCESS, 1, 3},
      {"two whole paths", LoadOptionValue(1, u"Two", twoPaths), EFI_SUCCESS, 2, 0},
      {"empty path list", LoadOptionValue(1, u"None", {}), EFI_SUCCESS, 0, 0},
      {"empty description", LoadOptionValue(1, u"", PciPath(1)), EFI_SUCCESS, 1, 0},
      {"path list runs past the value", Bytes(whole.begin(), whole.end() - 1), EFI_INVALID_PARAMETER},
      {"description without terminator", Cat({Bytes{1, 0, 0, 0, 0, 0}, {'D', 0, 'i', 0}}), EFI_INVALID_PARAMETER},
      {"description cut in half a character", Cat({Bytes{1, 0, 0, 0, 0, 0}, {'D', 0, 0}}), EFI_INVALID_PARAMETER},
      {"shorter than the header", Bytes{1, 0, 0, 0, 0}, EFI_INVALID_PARAMETER},
      {"header only", Bytes{1, 0, 0, 0, 0, 0}, EFI_INVALID_PARAMETER},
      {"node length below 4", LoadOptionValue(1, u"D", {0x01, 0x01, 0x02, 0x00, 0x7F, 0xFF, 4, 0}),
       EFI_INVALID_PARAMETER},
      {"node running past the path list", LoadOptionValue(1, u"D", Cat({Node(1, 1, {0, 1, 2, 3}), {0x7F, 0xFF}})),
       EFI_INVALID_PARAMETER},
      {"last path without its end node", LoadOptionValue(1, u"D", Cat({PciPath(1), Pci(2, 0)})),
       EFI_INVALID_PARAMETER},
      {"instance end as the last node", LoadOptionValue(1, u"D", Cat({Pci(1, 0), EndInstance()})),
       EFI_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exactly sized heap copy: a read past the value is reported.
    const HeapPath value(c.value);
    LoadOptionRecord* record = nullptr;
    ASSERT_EQ(ParseLoadOption(value.Size(), value.Path(), 0x1A, LOAD_OPTION_TYPE_DRIVER, &record), c.expected);
    if (c.expected != EFI_SUCCESS) {
      // A refused value must not leave a half-built record with the caller.
      EXPECT_EQ(record, nullptr);
      continue;
    }
    EXPECT_EQ(record->OptionNumber, 0x1A);
    EXPECT_EQ(record->OptionType, LOAD_OPTION_TYPE_DRIVER);
    EXPECT_EQ(record->Attributes, 1u);
    EXPECT_EQ(record->PathCount, c.paths);
    EXPECT_EQ(record->OptionalDataSize, c.optional);
    // The pointer is null exactly when there is no optional data.
    EXPECT_EQ(record->OptionalData == nullptr, c.optional == 0);
    // The record also keeps the whole value byte for byte, and the CRC covers all of it, optional
    // data included.
    EXPECT_EQ(BytesOf(record->Image, record->ImageSize), c.value);
    EXPECT_EQ(record->ImageCrc, emulator::ComputeCrc32(c.value.data(), c.value.size()));
    EXPECT_EQ(record->Next, nullptr);
    FreeLoadOptionRecord(record);
  }
  LoadOptionRecord* record = nullptr;
  const Bytes good = LoadOptionValue(1, u"Disk", PciPath(1));
  // Size 0, a missing out argument and the type 2, neither boot nor driver, are each refused
  // although the bytes themselves are good.
  EXPECT_EQ(ParseLoadOption(0, good.data(), 0, LOAD_OPTION_TYPE_BOOT, &record), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseLoadOption(good.size(), good.data(), 0, LOAD_OPTION_TYPE_BOOT, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseLoadOption(good.size(), good.data(), 0, 2, &record), EFI_INVALID_PARAMETER);
  EXPECT_EQ(record, nullptr);
}

TEST_F(LoadOption, ParseKeepsOwnCopiesOfTheFields) {
  Bytes value = LoadOptionValue(0x109, u"Shell", PciPath(3), {0xAA, 0xBB});
  LoadOptionRecord* record = nullptr;
  ASSERT_EQ(ParseLoadOption(value.size(), value.data(), 2, LOAD_OPTION_TYPE_BOOT, &record), EFI_SUCCESS);
  // Wipes the caller's buffer, so a field that still pointed into it would now read as zeros.
  std::fill(value.begin(), value.end(), 0);
  EXPECT_EQ(std::u16string(record->Description), u"Shell");
  // The size is in bytes and includes the terminator: (5 + 1) * 2.
  EXPECT_EQ(record->DescriptionSize, 12u);
  EXPECT_EQ(BytesOf(record->FilePath, record->FilePathListLength), PciPath(3));
  EXPECT_EQ(BytesOf(record->OptionalData, 2), (Bytes{0xAA, 0xBB}));
  FreeLoadOptionRecord(record);
}

TEST_F(LoadOption, ParseOutOfPoolLeavesNothingAllocated) {
  const Bytes value = LoadOptionValue(1, u"Disk", PciPath(1), {1, 2});
  // Optional data is part of the value so that its copy is needed too. Each of the five rounds
  // must hit an allocation, and whatever was allocated before the failing one has to be released
  // again.
  for (UINT64 n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    platform.FailNthAllocation(n);
    LoadOptionRecord* record = nullptr;
    EXPECT_EQ(ParseLoadOption(value.size(), value.data(), 0, LOAD_OPTION_TYPE_BOOT, &record), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(platform.LivePoolBuffers(), 0u);
  }
}

TEST_F(LoadOption, ImageOfAMultiInstancePathIsAPackedList) {
  LoadOptionRecord record = {};
  // The two instances are separated by an instance end in the record. In the image that separator
  // becomes an end of the entire path, leaving two whole paths back to back; both end nodes are 4
  // bytes, so the length stays the same.
  const Bytes path = Cat({Pci(1, 0), EndInstance(), Pci(2, 0), EndEntire()});
  Bytes pathCopy = path;
  Bytes optional = {5, 6};
  CHAR16 description[] = u"Both";
  record.Attributes = 1;
  record.Description = description;
  // Counts the terminator: five characters, 10 bytes.
  record.DescriptionSize = sizeof(description);
  record.FilePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(pathCopy.data());
  record.FilePathListLength = static_cast<UINT16>(path.size());
  record.OptionalData = optional.data();
  record.OptionalDataSize = 2;
  ASSERT_EQ(BuildLoadOptionImage(&record), EFI_SUCCESS);
  const Bytes expected = LoadOptionValue(1, u"Both", Cat({Pci(1, 0), EndEntire(), Pci(2, 0), EndEntire()}), {5, 6});
  EXPECT_EQ(BytesOf(record.Image, record.ImageSize), expected);
  EXPECT_EQ(record.ImageCrc, emulator::ComputeCrc32(expected.data(), expected.size()));
  EXPECT_EQ(pathCopy, path) << "the record's own path keeps its instance end";
  // Only the image comes from the pool. The other fields point at locals of this test, so the
  // record must not go through FreeLoadOptionRecord.
  ReleasePool(record.Image);
}

TEST_F(LoadOption, EqualityIgnoresTheCrcOnly) {
  const Bytes value = LoadOptionValue(1, u"Disk", PciPath(1), {1});
  LoadOptionRecord* a = nullptr;
  LoadOptionRecord* b = nullptr;
  ASSERT_EQ(ParseLoadOption(value.size(), value.data(), 4, LOAD_OPTION_TYPE_BOOT, &a), EFI_SUCCESS);
  // Parsed from the same bytes, but with buffers of its own: the two records can only be equal if
  // contents are compared, not pointers.
  ASSERT_EQ(ParseLoadOption(value.size(), value.data(), 4, LOAD_OPTION_TYPE_BOOT, &b), EFI_SUCCESS);
  b->ImageCrc ^= 1;
  EXPECT_TRUE(LoadOptionsEqual(a, b));
  b->OptionNumber = 5;
  EXPECT_FALSE(LoadOptionsEqual(a, b));
  // Puts the number back, so that the next difference is the optional data alone.
  b->OptionNumber = 4;
  static_cast<UINT8*>(b->OptionalData)[0] = 2;
  EXPECT_FALSE(LoadOptionsEqual(a, b));
  FreeLoadOptionRecord(a);
  FreeLoadOptionRecord(b);
}

}  // namespace
}  // namespace bootmanager
