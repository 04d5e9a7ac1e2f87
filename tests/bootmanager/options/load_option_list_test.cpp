/*
 * Checks the Boot and Driver option lists together with the variables that back them: numbering,
 * insertion, creation, lookup, removal and the start of a driver image. Add parses a value and
 * inserts the record without writing a variable, whereas CreateLoadOption updates both the list
 * and the store. Write counts show when a create was skipped as unchanged. For the start test,
 * fake image services record what they are called with in static members, including how many loads
 * had happened when the path was connected.
 */
#include "options/load_option_list.h"

#include <gtest/gtest.h>

#include "lib/pool_memory.h"
#include "tests/bootmanager/options/load_option_bytes.h"
#include "tests/support/emulated_platform.h"
#include "uefi/protocols/loaded_image.h"

namespace bootmanager {
namespace {

using namespace test;

class LoadOptionList : public ::testing::Test {
 protected:
  // Options of the test go in the lists as parsed from these values.
  void Add(UINT64 type, UINT16 number, const Bytes& value) {
    LoadOptionRecord* record = nullptr;
    // Parsing allocates the record, and a successful insert hands it to the list. After a refused
    // insert the caller still has to free it, as the duplicate test below does.
    ASSERT_EQ(ParseLoadOption(value.size(), value.data(), number, type, &record), EFI_SUCCESS);
    ASSERT_EQ(InsertLoadOption(record), EFI_SUCCESS);
  }
  UINT64 Writes() { return platform.Variables().Counters().writes; }

  test_support::EmulatedPlatform platform;
};

TEST_F(LoadOptionList, FreeNumberIsOneMoreThanTheHighest) {
  struct Case {
    const char* what;
    std::vector<UINT16> existing;
    EFI_STATUS status;
    UINT16 number;
  };
  // The result is the highest number in use plus one, so {0, 5} gives 6 although 1 to 4 are free.
  // 0xFFFE is the last number handed out; with 0xFFFE or 0xFFFF in use the search fails, even if
  // lower numbers are free.
  const Case cases[] = {
      {"empty list", {}, EFI_SUCCESS, 0},
      {"0, 1, 7", {0, 1, 7}, EFI_SUCCESS, 8},
      {"gaps are not reused", {0, 5}, EFI_SUCCESS, 6},
      {"order does not matter", {9, 2}, EFI_SUCCESS, 10},
      {"0xFFFD is the last that leaves one", {0xFFFD}, EFI_SUCCESS, 0xFFFE},
      {"0xFFFE in use", {0xFFFE}, EFI_OUT_OF_RESOURCES, 0},
      {"0xFFFF in use", {1, 0xFFFF}, EFI_OUT_OF_RESOURCES, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (UINT16 n : c.existing) Add(LOAD_OPTION_TYPE_BOOT, n, LoadOptionValue(1, u"B", PciPath(1)));
    // A marker value, so that the 0 expected for an empty list has to be written by the call.
    UINT16 number = 0xAAAA;
    ASSERT_EQ(FindFreeOptionNumber(&number, LOAD_OPTION_TYPE_BOOT), c.status);
    if (c.status == EFI_SUCCESS) EXPECT_EQ(number, c.number);
    // The Driver list is separate.
    ASSERT_EQ(FindFreeOptionNumber(&number, LOAD_OPTION_TYPE_DRIVER), EFI_SUCCESS);
    EXPECT_EQ(number, 0);
    for (UINT16 n : c.existing) {
      // A stack record with just the number set is enough: removal matches by content, not by
      // address. Emptying the list lets the next case start afresh.
      LoadOptionRecord key = {};
      key.OptionNumber = n;
      ASSERT_EQ(RemoveLoadOption(&key), EFI_SUCCESS);
    }
  }
  UINT16 number = 0;
  EXPECT_EQ(FindFreeOptionNumber(nullptr, LOAD_OPTION_TYPE_BOOT), EFI_INVALID_PARAMETER);
  // Type 2 is neither the Boot nor the Driver type.
  EXPECT_EQ(FindFreeOptionNumber(&number, 2), EFI_INVALID_PARAMETER);
}

TEST_F(LoadOptionList, BootAndDriverOptionsOfOneNumberLiveSideBySide) {
  Add(LOAD_OPTION_TYPE_BOOT, 0, LoadOptionValue(1, u"Boot", PciPath(1)));
  Add(LOAD_OPTION_TYPE_DRIVER, 0, LoadOptionValue(1, u"Driver", PciPath(2)));
  LoadOptionRecord* boot = nullptr;
  LoadOptionRecord* driver = nullptr;
  ASSERT_EQ(FindBootOption(0, &boot), EFI_SUCCESS);
  ASSERT_EQ(FindDriverOption(0, &driver), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(boot->Description), u"Boot");
  EXPECT_EQ(std::u16string(driver->Description), u"Driver");

  // A second record of a number in use is refused and the list keeps the first.
  LoadOptionRecord* again = nullptr;
  const Bytes other = LoadOptionValue(1, u"Other", PciPath(3));
  ASSERT_EQ(ParseLoadOption(other.size(), other.data(), 0, LOAD_OPTION_TYPE_BOOT, &again), EFI_SUCCESS);
  EXPECT_EQ(InsertLoadOption(again), EFI_ACCESS_DENIED);
  FreeLoadOptionRecord(again);
  EXPECT_EQ(Numbers(BootOptionList), (std::vector<UINT16>{0}));
  EXPECT_EQ(FindLoadOption(0, 7, nullptr), EFI_INVALID_PARAMETER);
  LoadOptionRecord key = {};
  key.OptionNumber = 3;
  EXPECT_EQ(RemoveLoadOption(&key), EFI_NOT_FOUND);
}

TEST_F(LoadOptionList, CreateStoresNewAndChangedOptionsOnly) {
  const Bytes path = PciPath(4);
  const HeapPath devicePath(path);
  LoadOptionRecord* created = nullptr;
  ASSERT_EQ(CreateLoadOption(0x1A, LOAD_OPTION_TYPE_BOOT, 1, u"Disk", devicePath.Path(), 0, nullptr, &created),
            EFI_SUCCESS);
  ASSERT_NE(created, nullptr);
  // Option 0x1A is Boot001A: upper-case digits.
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Boot001A"), LoadOptionValue(1, u"Disk", path));
  // Attributes 7 are non-volatile, boot service and runtime access, so the option survives a reset
  // and is visible to the operating system.
  EXPECT_EQ(platform.Variables().Find(u"Boot001A", EFI_GLOBAL_VARIABLE_GUID)->attributes, 7u);

  // The same fields again: no write, the list unchanged.
  const UINT64 writes = Writes();
  ASSERT_EQ(CreateLoadOption(0x1A, LOAD_OPTION_TYPE_BOOT, 1, u"Disk", devicePath.Path(), 0, nullptr, &created),
            EFI_SUCCESS);
  EXPECT_EQ(Writes(), writes);
  // An unchanged option returns EFI_SUCCESS with a null record, so callers must check the pointer
  // before using it.
  EXPECT_EQ(created, nullptr);
  LoadOptionRecord* found = nullptr;
  ASSERT_EQ(FindBootOption(0x1A, &found), EFI_SUCCESS);

  // A new description replaces the record, which goes to the tail, and the variable.
  Add(LOAD_OPTION_TYPE_BOOT, 3, LoadOptionValue(1, u"Other", PciPath(5)));
  ASSERT_EQ(CreateLoadOption(0x1A, LOAD_OPTION_TYPE_BOOT, 1, u"Renamed", devicePath.Path(), 0, nullptr, &created),
            EFI_SUCCESS);
  // The order was 0x1A, 3 before the change. The old record is taken out and the new one appended,
  // so 0x1A moves behind 3.
  EXPECT_EQ(Numbers(BootOptionList), (std::vector<UINT16>{3, 0x1A}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Boot001A"), LoadOptionValue(1, u"Renamed", path));
  UINT32 crc = 0;
  ASSERT_EQ(GetBootOptionCrc(0x1A, &crc), EFI_SUCCESS);
  // Also shows that the CRC found through the list is that of the replacement.
  EXPECT_EQ(crc, created->ImageCrc);
}

TEST_F(LoadOptionList, CreatedMultiInstanceOptionCountsItsInstances) {
  // One path with two instances, split by an end-of-instance node.
  const HeapPath twoInstances(Cat({Pci(1, 0), EndInstance(), Pci(2, 0), EndEntire()}));
  LoadOptionRecord* created = nullptr;
  // The two bytes of optional data are 0x01 and the literal's own terminator, stored as {1, 0}.
  ASSERT_EQ(CreateLoadOption(1, LOAD_OPTION_TYPE_DRIVER, 1, u"Both", twoInstances.Path(), 2, "\x01", &created),
            EFI_SUCCESS);
  EXPECT_EQ(created->PathCount, 2u);
  // The record in memory keeps the end-of-instance node, while the variable checked next has an
  // end-of-path node there. The stored list is thus two separate paths, and code that compares the
  // two forms has to allow for that.
  EXPECT_EQ(BytesOf(created->FilePath, created->FilePathListLength), twoInstances.Contents());
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Driver0001"),
            LoadOptionValue(1, u"Both", Cat({Pci(1, 0), EndEntire(), Pci(2, 0), EndEntire()}), {1, 0}));
}

TEST_F(LoadOptionList, AddNewTakesTheNextNumber) {
  Add(LOAD_OPTION_TYPE_BOOT, 4, LoadOptionValue(1, u"Four", PciPath(1)));
  const HeapPath path(PciPath(2));
  UINT16 number = 0;
  ASSERT_EQ(AddNewLoadOption(&number, LOAD_OPTION_TYPE_BOOT, 1, u"Five", path.Path(), 0, nullptr, nullptr),
            EFI_SUCCESS);
  // The highest number is 4, so the new option gets 5.
  EXPECT_EQ(number, 5);
  EXPECT_TRUE(GlobalExists(platform.Variables(), u"Boot0005"));
  UINT16 byPath = 0;
  // A match needs the description, the path and the type together; the three lookups after it
  // change one of them at a time.
  EXPECT_EQ(FindOptionByDescriptionAndPath(u"Five", path.Path(), LOAD_OPTION_TYPE_BOOT, &byPath), EFI_SUCCESS);
  EXPECT_EQ(byPath, 5);
  const HeapPath otherPath(PciPath(3));
  EXPECT_EQ(FindOptionByDescriptionAndPath(u"Five", otherPath.Path(), LOAD_OPTION_TYPE_BOOT, &byPath),
            EFI_NOT_FOUND);
  EXPECT_EQ(FindOptionByDescriptionAndPath(u"Six", path.Path(), LOAD_OPTION_TYPE_BOOT, &byPath), EFI_NOT_FOUND);
  EXPECT_EQ(FindOptionByDescriptionAndPath(u"Five", path.Path(), LOAD_OPTION_TYPE_DRIVER, &byPath), EFI_NOT_FOUND);

  DeleteBootOptionVariable(5);
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"Boot0005"));
}

TEST_F(LoadOptionList, OutOfPoolCreatesNothing) {
  const HeapPath path(PciPath(2));
  // Fails a different allocation on each pass. All five passes must run out of pool, so the call
  // has to make at least five allocations; if a change lowers that number, this bound has to
  // follow.
  for (UINT64 n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    platform.FailNthAllocation(n);
    EXPECT_EQ(CreateLoadOption(0, LOAD_OPTION_TYPE_BOOT, 1, u"Disk", path.Path(), 1, "x", nullptr),
              EFI_OUT_OF_RESOURCES);
    // A failed create must leave no half-built record in the list, and the next check shows that
    // its earlier allocations were given back.
    EXPECT_EQ(BootOptionList, nullptr);
    EXPECT_EQ(platform.LivePoolBuffers(), 0u);
  }
}

// Stands in for the image services: records the connection of the path,
// the load and what the image saw at its start.
struct ImageServices {
  static EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID*, EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE*) {
    // Keeps the first connection only, since the path may be looked up again later. The load count
    // saved with it shows whether the connection came before the load.
    if (connectedPath.empty()) {
      // 22 bytes cover the whole path: 12 for ACPI, 6 for PCI and 4 for the end node.
      connectedPath = BytesOf(*path, 22);
      loadsAtConnect = loads;
    }
    return EFI_NOT_FOUND;
  }
  static EFI_STATUS EFIAPI LoadImage(BOOLEAN policy, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL* path, VOID*, UINTN,
                                     EFI_HANDLE* image) {
    ++loads;
    bootPolicy = policy;
    loadedPath = BytesOf(path, 22);
    // On failure the image handle stays unset, as no image exists.
    if (EFI_ERROR(loadStatus)) return loadStatus;
    *image = &loadedImageHandle;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID*, VOID** interface) {
    if (handle != &loadedImageHandle) return EFI_UNSUPPORTED;
    *interface = &loaded;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI StartImage(EFI_HANDLE, UINTN*, CHAR16**) {
    // Copies the option bytes while the image is starting, so the check does not depend on how
    // long the caller keeps them.
    startedOptions = BytesOf(loaded.LoadOptions, loaded.LoadOptionsSize);
    return EFI_ABORTED;
  }
  static inline int loads = 0;
  static inline Bytes connectedPath;
  // -1 stands for no connection seen, which differs from 0, a connection before any load.
  static inline int loadsAtConnect = -1;
  static inline bool bootPolicy = false;
  static inline Bytes loadedPath;
  static inline EFI_STATUS loadStatus = EFI_SUCCESS;
  // Its address serves as the image handle; the value is not used.
  static inline int loadedImageHandle = 0;
  static inline EFI_LOADED_IMAGE_PROTOCOL loaded = {};
  static inline Bytes startedOptions;
};

TEST_F(LoadOptionList, StartDriverOptionChecksItsCrcThenLoadsAndStarts) {
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  bs->LoadImage = ImageServices::LoadImage;
  bs->StartImage = ImageServices::StartImage;
  bs->HandleProtocol = ImageServices::HandleProtocol;
  bs->LocateDevicePath = ImageServices::LocateDevicePath;
  Add(LOAD_OPTION_TYPE_DRIVER, 2, LoadOptionValue(1, u"Driver", PciPath(7), {0x11, 0x22}));
  LoadOptionRecord* option = nullptr;
  ASSERT_EQ(FindDriverOption(2, &option), EFI_SUCCESS);
  // The CRC ties a later start to the option as it looks now, so a rewrite in between can be
  // noticed.
  const UINT32 seen = option->ImageCrc;

  // No option 3 exists, so the lookup fails although the CRC is a real one.
  EXPECT_EQ(StartDriverOptionImage(3, seen), EFI_NOT_FOUND);
  EXPECT_EQ(StartDriverOptionImage(2, seen), EFI_ABORTED) << "the status of StartImage";
  EXPECT_EQ(ImageServices::loads, 1);
  EXPECT_EQ(ImageServices::connectedPath, PciPath(7)) << "the path is connected";
  EXPECT_EQ(ImageServices::loadsAtConnect, 0) << "before the image is loaded";
  EXPECT_TRUE(ImageServices::bootPolicy);
  EXPECT_EQ(ImageServices::loadedPath, PciPath(7));
  EXPECT_EQ(ImageServices::startedOptions, (Bytes{0x11, 0x22}));

  // The option rewritten since its CRC was taken: refused before any load.
  const HeapPath path(PciPath(7));
  ASSERT_EQ(CreateLoadOption(2, LOAD_OPTION_TYPE_DRIVER, 1, u"Changed", path.Path(), 0, nullptr, nullptr),
            EFI_SUCCESS);
  // The new description and the dropped optional data change the record, so its CRC no longer
  // equals the one in seen.
  EXPECT_EQ(StartDriverOptionImage(2, seen), EFI_CRC_ERROR);
  // Still the one load from the first start: the CRC is compared before LoadImage is reached.
  EXPECT_EQ(ImageServices::loads, 1);

  ImageServices::loadStatus = EFI_NOT_FOUND;
  // Looked up again because the create replaced the record that option pointed to. Its current CRC
  // lets the start get as far as the failing LoadImage.
  ASSERT_EQ(FindDriverOption(2, &option), EFI_SUCCESS);
  EXPECT_EQ(StartDriverOptionImage(2, option->ImageCrc), EFI_NOT_FOUND) << "the status of LoadImage";
}

}  // namespace
}  // namespace bootmanager
