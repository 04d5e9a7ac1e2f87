/*
 * Runs the device path operations over hand-built bytes: measuring, copying and joining, splitting
 * into instances, walking packed lists, and comparing nodes and prefixes. Inputs sit in HeapPath
 * blocks while results come from the pool, so the fixture's Take turns a result into plain bytes
 * and frees it before the comparison. One rule recurs: a malformed path has size 0, and copying or
 * joining it gives null. The sized forms also take the buffer's length and treat a path that runs
 * past it as malformed.
 */
#include "lib/device_path.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "lib/pool_memory.h"
#include "tests/bootmanager/lib/device_path_bytes.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

using test::Acpi;
using test::Bytes;
using test::BytesOf;
using test::Cat;
using test::EndEntire;
using test::EndInstance;
using test::HeapPath;
using test::Node;
using test::Pci;
using test::Usb;

// Serves the tests that need the pool, handles or failing allocations. The node and prefix
// comparisons further down only read bytes and are plain tests without a platform.
class DevicePath : public ::testing::Test {
 protected:
  // The bytes of a pool path handed out by an operation, which is then freed.
  Bytes Take(EFI_DEVICE_PATH_PROTOCOL* path) {
    // Null becomes an empty vector, so a failed operation shows as an unequal comparison and not
    // as a crash.
    if (path == nullptr) return {};
    // The size comes from the pool's record and not from the path's nodes, so a result in a buffer
    // larger or smaller than its path fails the comparison as well.
    const auto size = platform.PoolSize(path);
    EXPECT_TRUE(size.has_value()) << "not a pool buffer";
    Bytes bytes = BytesOf(path, size.value_or(0));
    ReleasePool(path);
    return bytes;
  }

  test_support::TestPlatform platform;
};

// 12 bytes of ACPI node, 6 of PCI and 10 of SATA make 28. There is no end node, so that a test can
// add an instance end or an entire end.
const Bytes kSata =
    Cat({Acpi(), Pci(0x1F, 2), Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, {0, 0, 0xFF, 0xFF, 0, 0})});
// 12 + 6 + 6 = 24 bytes, again without an end node.
const Bytes kUsbKeyboard = Cat({Acpi(), Pci(0x1D, 0), Usb(1, 0)});

TEST_F(DevicePath, SizeCountsUpToTheFirstEntireEnd) {
  struct Case {
    const char* what;
    Bytes bytes;
    UINTN size;
  };
  // A PCI node takes 6 bytes and an end node 4. The two instances therefore measure 6 + 4 + 6 + 4
  // = 20, and the path with the stepped-over end 6 + 4 + 4 = 14. A length below 4 cannot hold a
  // node's own header, and a length of 0 would keep a walk in place for ever.
  const Case kCases[] = {
      {"only an entire end", EndEntire(), 4},
      {"nodes and an entire end", Cat({kSata, EndEntire()}), kSata.size() + 4},
      {"instance ends inside are counted", Cat({Pci(1, 0), EndInstance(), Pci(2, 0), EndEntire()}), 20},
      {"end type with the top bit set ends the path too", Cat({Pci(1, 0), {0xFF, 0xFF, 4, 0}}), 10},
      {"another end subtype is stepped over", Cat({Pci(1, 0), {0x7F, 0x05, 4, 0}, EndEntire()}), 14},
      {"bytes after the entire end are not counted", Cat({EndEntire(), Pci(1, 0)}), 4},
      {"a node of length 0 is malformed", Cat({Pci(1, 0), {1, 1, 0, 0}, EndEntire()}), 0},
      {"a node of length 3 is malformed", Cat({Pci(1, 0), {1, 1, 3, 0}, EndEntire()}), 0},
  };
  for (const Case& c : kCases) {
    const HeapPath path(c.bytes);
    EXPECT_EQ(DevicePathSize(path.Path()), c.size) << c.what;
    EXPECT_EQ(DevicePathSize(path.Path(), path.Size()), c.size) << c.what << " (sized)";
    // Valid means the same as a size other than 0, so a caller may test either.
    EXPECT_EQ(IsValidDevicePath(path.Path(), path.Size()), c.size != 0) << c.what;
  }
  EXPECT_EQ(DevicePathSize(nullptr), 0u);
  EXPECT_EQ(DevicePathSize(nullptr, 100), 0u);
}

TEST_F(DevicePath, SizedWalkStopsAtTheEndOfTheBuffer) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Only a walk that knows the buffer's size can refuse these. In the second case the node at
  // offset 6 claims 0x40 = 64 bytes where 8 are left; in the fourth, 2 bytes are left where a
  // header needs 4.
  const Case kCases[] = {
      {"no end node before the buffer ends", kSata},
      {"a node that claims more than is left", Cat({Pci(1, 0), {1, 1, 0x40, 0}, EndEntire()})},
      {"a node length of 0xFFFF", Cat({Pci(1, 0), {1, 1, 0xFF, 0xFF}})},
      {"half a node header at the end", Cat({Pci(1, 0), {0x7F, 0xFF}})},
      {"an empty buffer", {}},
  };
  for (const Case& c : kCases) {
    const HeapPath path(c.bytes);
    EXPECT_EQ(DevicePathSize(path.Path(), path.Size()), 0u) << c.what;
    EXPECT_EQ(PackedDevicePathsSize(path.Path(), 1, path.Size()), 0u) << c.what;
    const EFI_DEVICE_PATH_PROTOCOL* cursor = path.Path();
    UINTN remaining = path.Size();
    // 99 is a marker: the failing call has to write 0 and not leave the old value.
    UINTN size = 99;
    EXPECT_EQ(NextDevicePathInstance(&cursor, &remaining, &size), nullptr) << c.what;
    EXPECT_EQ(cursor, nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
  }
}

// Every cut of a valid multi-instance path, walked in a block of exactly the
// cut's size: nothing may read past it (AddressSanitizer) and only the whole
// path is valid.
TEST_F(DevicePath, EveryTruncationOfAPathIsRefusedWithoutReadingPastIt) {
  // 24 + 4 + 28 + 4 = 60 bytes, which gives 61 cuts with the empty one and the whole path.
  const Bytes whole = Cat({kUsbKeyboard, EndInstance(), kSata, EndEntire()});
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const HeapPath path(Bytes(whole.begin(), whole.begin() + cut));
    const bool complete = cut == whole.size();
    EXPECT_EQ(DevicePathSize(path.Path(), cut), complete ? whole.size() : 0u) << cut;
    EXPECT_EQ(PackedDevicePathsSize(path.Path(), 1, cut), complete ? whole.size() : 0u) << cut;
    const EFI_DEVICE_PATH_PROTOCOL* cursor = path.Path();
    UINTN remaining = cut;
    UINTN size = 0;
    int instances = 0;
    // The loop ends only because a call that finds no complete instance sets the cursor to null.
    // The assertion on the count stops a walk that keeps handing out instances.
    while (cursor != nullptr) {
      EFI_DEVICE_PATH_PROTOCOL* instance = NextDevicePathInstance(&cursor, &remaining, &size);
      if (instance != nullptr) ++instances;
      ReleasePool(instance);
      ASSERT_LE(instances, 2);
    }
    // The first instance and its end take 24 + 4 = 28 bytes. Cuts of 0 to 27 bytes give no
    // instance, 28 to 59 give the first one, and only 60 gives both.
    const int expected = cut >= kUsbKeyboard.size() + 4 ? (complete ? 2 : 1) : 0;
    EXPECT_EQ(instances, expected) << cut;
  }
}

TEST_F(DevicePath, DuplicateAndEqual) {
  // The PCI node after the entire end is there to be ignored, by the copy and by the comparisons
  // below.
  const HeapPath sata(Cat({kSata, EndEntire(), Pci(9, 9)}));
  const Bytes copy = Take(DuplicateDevicePath(sata.Path()));
  EXPECT_EQ(copy, Cat({kSata, EndEntire()})) << "the copy ends at the entire end";
  EXPECT_EQ(DuplicateDevicePath(nullptr), nullptr);
  const HeapPath malformed(Cat({Pci(1, 0), {1, 1, 0, 0}}));
  EXPECT_EQ(DuplicateDevicePath(malformed.Path()), nullptr);

  const HeapPath same(Cat({kSata, EndEntire()}));
  const HeapPath other(Cat({kUsbKeyboard, EndEntire()}));
  EXPECT_TRUE(DevicePathsEqual(sata.Path(), same.Path()));
  EXPECT_FALSE(DevicePathsEqual(sata.Path(), other.Path()));
  EXPECT_FALSE(DevicePathsEqual(sata.Path(), nullptr));
  // Two nulls are equal, but a malformed path is not equal even to itself, so the same pointer
  // twice is no shortcut to true.
  EXPECT_TRUE(DevicePathsEqual(nullptr, nullptr));
  EXPECT_FALSE(DevicePathsEqual(malformed.Path(), malformed.Path())) << "a malformed path equals nothing";
}

TEST_F(DevicePath, AppendJoinsTwoPathsIntoOne) {
  const HeapPath a(Cat({Acpi(), Pci(0x1F, 2), EndEntire()}));
  const HeapPath b(Cat({Pci(1, 1), EndEntire()}));
  const HeapPath end(EndEntire());
  // A length of 2 is shorter than the 4-byte header, which makes the node malformed.
  const HeapPath malformed({1, 1, 2, 0});
  // The first path's end node is dropped, so the result carries one end only: 12 + 6 + 6 + 4 = 28
  // bytes.
  EXPECT_EQ(Take(AppendDevicePath(a.Path(), b.Path())), Cat({Acpi(), Pci(0x1F, 2), Pci(1, 1), EndEntire()}));
  EXPECT_EQ(Take(AppendDevicePath(a.Path(), end.Path())), a.Contents()) << "an end-only path adds nothing";
  // With one side null the result is still a new pool buffer, which Take checks, so the caller
  // frees it as it would a joined path.
  EXPECT_EQ(Take(AppendDevicePath(nullptr, b.Path())), b.Contents());
  EXPECT_EQ(Take(AppendDevicePath(a.Path(), nullptr)), a.Contents());
  EXPECT_EQ(AppendDevicePath(nullptr, nullptr), nullptr);
  EXPECT_EQ(AppendDevicePath(a.Path(), malformed.Path()), nullptr);
  EXPECT_EQ(AppendDevicePath(malformed.Path(), b.Path()), nullptr);
}

TEST_F(DevicePath, AppendInstanceMakesAMultiInstancePath) {
  const HeapPath a(Cat({kUsbKeyboard, EndEntire()}));
  const HeapPath b(Cat({kSata, EndEntire()}));
  const Bytes joined = Take(AppendDevicePathInstance(a.Path(), b.Path()));
  // Unlike a plain append, the first path's end node stays in place and becomes an instance end:
  // 24 + 4 + 28 + 4 = 60 bytes.
  EXPECT_EQ(joined, Cat({kUsbKeyboard, EndInstance(), kSata, EndEntire()}));
  const HeapPath multi(joined);
  EXPECT_TRUE(IsMultiInstanceDevicePath(multi.Path()));
  EXPECT_FALSE(IsMultiInstanceDevicePath(a.Path()));
  EXPECT_EQ(Take(AppendDevicePathInstance(nullptr, b.Path())), b.Contents());
  EXPECT_EQ(Take(AppendDevicePathInstance(a.Path(), nullptr)), a.Contents());
  const HeapPath malformed({1, 1, 0, 0});
  EXPECT_EQ(AppendDevicePathInstance(malformed.Path(), b.Path()), nullptr);
}

TEST_F(DevicePath, FailedAllocationsGiveNullAndLeaveInputsAlone) {
  const HeapPath a(Cat({kUsbKeyboard, EndEntire()}));
  const HeapPath b(Cat({kSata, EndEntire()}));
  // From here on no allocation succeeds. The results are compared with null directly, as there is
  // nothing to free.
  platform.FailAllAllocations(true);
  EXPECT_EQ(DuplicateDevicePath(a.Path()), nullptr);
  EXPECT_EQ(AppendDevicePath(a.Path(), b.Path()), nullptr);
  EXPECT_EQ(AppendDevicePathInstance(a.Path(), b.Path()), nullptr);
  EXPECT_EQ(AppendFilePathNode(nullptr, u"\\EFI\\BOOT\\BOOTX64.EFI"), nullptr);
  EXPECT_EQ(a.Contents(), Cat({kUsbKeyboard, EndEntire()}));
}

TEST_F(DevicePath, NextInstanceYieldsEachInstanceWithoutWritingThePath) {
  const Bytes multi = Cat({kUsbKeyboard, EndInstance(), kSata, EndEntire()});
  // The path lies in a read-only page: a temporary write into it would fault.
  const size_t page = 4096;
  // Protection works on whole pages, so the path needs a mapping of its own and not a heap block.
  // It starts writable because the bytes have to be copied in first.
  void* memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  std::memcpy(memory, multi.data(), multi.size());
  ASSERT_EQ(mprotect(memory, page, PROT_READ), 0);

  const auto* cursor = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(memory);
  UINTN size = 0;
  // The copy ends in an entire end although the source has an instance end there. The change has
  // to be made in the copy, since the source cannot be written.
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, &size)), Cat({kUsbKeyboard, EndEntire()}));
  EXPECT_EQ(size, kUsbKeyboard.size() + 4);
  // The cursor points into the original path, at offset 24 + 4 = 28, where the second instance
  // begins.
  EXPECT_EQ(cursor, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(static_cast<UINT8*>(memory) +
                                                                      kUsbKeyboard.size() + 4));
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, &size)), Cat({kSata, EndEntire()}));
  EXPECT_EQ(size, kSata.size() + 4);
  // The entire end leaves nothing to walk, and the null cursor tells the caller so. A further call
  // is allowed and gives null with size 0.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(NextDevicePathInstance(&cursor, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(BytesOf(memory, multi.size()), multi);
  munmap(memory, page);
}

TEST_F(DevicePath, NextInstanceEndsAtAnyEndSubtype) {
  // An end node of another subtype ends an instance like an instance end.
  const HeapPath path(Cat({Pci(1, 0), {0x7F, 0x05, 4, 0}, Pci(2, 0), EndEntire()}));
  const EFI_DEVICE_PATH_PROTOCOL* cursor = path.Path();
  UINTN size = 0;
  // The end node with subtype 0x05 is replaced by an entire end in the copy, just like an instance
  // end.
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, &size)), Cat({Pci(1, 0), EndEntire()}));
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, &size)), Cat({Pci(2, 0), EndEntire()}));
  EXPECT_EQ(cursor, nullptr);
}

TEST_F(DevicePath, NextInstanceOfAMalformedRestEndsTheLoop) {
  const HeapPath path(Cat({Pci(1, 0), EndInstance(), {1, 1, 0, 0}}));
  const EFI_DEVICE_PATH_PROTOCOL* cursor = path.Path();
  UINTN size = 0;
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, &size)), Cat({Pci(1, 0), EndEntire()}));
  // The first instance is handed out before the rest is looked at, so the malformed node shows
  // only on the next call.
  EXPECT_NE(cursor, nullptr);
  EXPECT_EQ(NextDevicePathInstance(&cursor, &size), nullptr);
  EXPECT_EQ(cursor, nullptr) << "a loop until the cursor is null must end";
  EXPECT_EQ(size, 0u);
  cursor = nullptr;
  EXPECT_EQ(NextDevicePathInstance(&cursor, &size), nullptr);
}

TEST_F(DevicePath, NextInstanceWithoutPoolStillMovesOn) {
  const HeapPath path(Cat({Pci(1, 0), EndInstance(), Pci(2, 0), EndEntire()}));
  const EFI_DEVICE_PATH_PROTOCOL* cursor = path.Path();
  UINTN size = 0;
  platform.FailNthAllocation(1);
  EXPECT_EQ(NextDevicePathInstance(&cursor, &size), nullptr);
  // A null result with a size of 6 + 4 = 10 means that the pool ran out; at the end of the path or
  // on a malformed rest the size is 0. The cursor has moved on, so the second instance can still
  // be fetched.
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, &size)), Cat({Pci(2, 0), EndEntire()}));
}

TEST_F(DevicePath, MultiInstanceTest) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool multi;
  };
  // The third case is not multi-instance, although NextDevicePathInstance splits the same bytes in
  // two. Only an end node of subtype 0x01 counts here, and only if the path reaches its entire end
  // intact.
  const Case kCases[] = {
      {"single instance", Cat({kSata, EndEntire()}), false},
      {"two instances", Cat({Pci(1, 0), EndInstance(), Pci(2, 0), EndEntire()}), true},
      {"another end subtype is stepped over", Cat({Pci(1, 0), {0x7F, 0x05, 4, 0}, Pci(2, 0), EndEntire()}),
       false},
      {"an instance end in a path whose end is malformed", Cat({Pci(1, 0), EndInstance(), {1, 1, 1, 0}}),
       false},
  };
  for (const Case& c : kCases) {
    const HeapPath path(c.bytes);
    EXPECT_EQ(IsMultiInstanceDevicePath(path.Path()), c.multi) << c.what;
  }
  EXPECT_FALSE(IsMultiInstanceDevicePath(nullptr));
}

TEST_F(DevicePath, LastNodeIsTheOneBeforeTheEntireEnd) {
  const HeapPath sata(Cat({kSata, EndEntire()}));
  const auto* last = LastDevicePathNode(sata.Path());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->SubType, MSG_SATA_DP);
  const HeapPath end(EndEntire());
  // A path of nothing but its end has no node before it, so null covers the empty path as well as
  // null and malformed input.
  EXPECT_EQ(LastDevicePathNode(end.Path()), nullptr);
  EXPECT_EQ(LastDevicePathNode(nullptr), nullptr);
  const HeapPath malformed(Cat({Pci(1, 0), {1, 1, 0, 0}}));
  EXPECT_EQ(LastDevicePathNode(malformed.Path()), nullptr);
}

TEST_F(DevicePath, FilePathNodeAloneOrAfterTheHandlesPath) {
  // The name is stored as UTF-16 with its terminator: two characters and the zero make 6 bytes.
  const Bytes file = Cat({Node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'\\', 0, 'a', 0, 0, 0}), EndEntire()});
  EXPECT_EQ(Take(AppendFilePathNode(nullptr, u"\\a")), file);

  HeapPath disk(Cat({kSata, EndEntire()}));
  EFI_HANDLE handle = platform.InstallProtocol(EFI_DEVICE_PATH_PROTOCOL_GUID, disk.MutablePath());
  EXPECT_EQ(Take(AppendFilePathNode(handle, u"\\a")), Cat({kSata, file}));
  // The pointer is the installed path itself and not a copy, so it is not the caller's to free,
  // and disk has to outlive its use through the handle.
  EXPECT_EQ(DevicePathOfHandle(handle), disk.Path());

  EFI_HANDLE bare = platform.NewHandle();
  EXPECT_EQ(DevicePathOfHandle(bare), nullptr);
  EXPECT_EQ(Take(AppendFilePathNode(bare, u"\\a")), file) << "a handle without a path adds nothing";

  // 0xFFFF - 4 bytes of name fit a node; one character more does not.
  const std::u16string longest((0xFFFF - 4) / 2 - 1, u'x');
  // (0xFFFF - 4) / 2 - 1 is 32764 characters, which take 65530 bytes with the terminator. The
  // header makes the node 65534 bytes, that is 0xFFFF - 1, and the end node adds 4. One more
  // character would need 65536, more than the 16-bit length field holds.
  EXPECT_EQ(Take(AppendFilePathNode(nullptr, longest.c_str())).size(), 0xFFFF - 1 + 4u);
  EXPECT_EQ(Take(AppendFilePathNode(handle, longest.c_str())).size(), kSata.size() + 0xFFFF - 1 + 4u);
  const std::u16string tooLong(longest.size() + 1, u'x');
  EXPECT_EQ(AppendFilePathNode(nullptr, tooLong.c_str()), nullptr);
}

TEST_F(DevicePath, PackedListsAreWalkedPathByPath) {
  const Bytes first = Cat({kSata, EndEntire()});
  // This path has two instances but counts as one entry, because a packed list is divided at
  // entire ends and not at instance ends.
  const Bytes second = Cat({kUsbKeyboard, EndInstance(), Pci(2, 0), EndEntire()});
  const HeapPath list(Cat({first, second}));
  EXPECT_EQ(NextPackedDevicePath(list.Path()),
            reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(list.Path()) +
                                                              first.size()));
  EXPECT_EQ(NextPackedDevicePath(nullptr), nullptr);
  // 32 bytes of the first path and 24 + 4 + 6 + 4 = 38 of the second make 70.
  EXPECT_EQ(PackedDevicePathsSize(list.Path(), 2), list.Size());
  EXPECT_EQ(PackedDevicePathsSize(list.Path(), 1), first.size());
  EXPECT_EQ(PackedDevicePathsSize(list.Path(), 0), 0u);
  EXPECT_EQ(PackedDevicePathsSize(nullptr, 3), 0u);
  EXPECT_EQ(PackedDevicePathsSize(list.Path(), 2, list.Size()), list.Size());
  EXPECT_EQ(PackedDevicePathsSize(list.Path(), 3, list.Size()), 0u) << "a count beyond the buffer";
  // One byte less cuts the second path's end node. The answer is then 0 for the whole list and not
  // the size of the part that fits.
  EXPECT_EQ(PackedDevicePathsSize(list.Path(), 2, list.Size() - 1), 0u);
}

TEST_F(DevicePath, AppendPackedPathsGrowsTheList) {
  const Bytes first = Cat({kSata, EndEntire()});
  const Bytes two = Cat({Pci(1, 0), EndEntire(), Pci(2, 0), EndEntire()});
  const HeapPath newFirst(first);
  const HeapPath newTwo(two);
  // A null list with a count of 0 is the starting state; the first append allocates the buffer.
  EFI_DEVICE_PATH_PROTOCOL* list = nullptr;
  UINTN count = 0;
  ASSERT_EQ(AppendPackedDevicePaths(newFirst.Path(), 1, &list, &count), EFI_SUCCESS);
  ASSERT_EQ(AppendPackedDevicePaths(newTwo.Path(), 2, &list, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 3u);
  // Adding no paths is a success that changes nothing.
  EXPECT_EQ(AppendPackedDevicePaths(newTwo.Path(), 0, &list, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 3u);

  // Neither a malformed list nor a failed allocation changes anything.
  const HeapPath malformed({1, 1, 0, 0});
  // After a failure the caller still owns the old list, so pointer and count both have to stay as
  // they were.
  EFI_DEVICE_PATH_PROTOCOL* const before = list;
  EXPECT_EQ(AppendPackedDevicePaths(malformed.Path(), 1, &list, &count), EFI_INVALID_PARAMETER);
  platform.FailNthAllocation(1);
  EXPECT_EQ(AppendPackedDevicePaths(newFirst.Path(), 1, &list, &count), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(list, before);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(AppendPackedDevicePaths(newFirst.Path(), 1, nullptr, &count), EFI_INVALID_PARAMETER);
  // The pool size has to equal the bytes of all three paths, which also shows that the earlier
  // entries kept their order. Take frees the list.
  EXPECT_EQ(Take(list), Cat({first, two}));
}

TEST(DevicePathNodeMatches, ComparesNodesAsTheBoardTablesMean) {
  struct Case {
    const char* what;
    Bytes pattern, node;
    bool matches;
  };
  // A pattern byte of 0xFF stands for any port or interface, and for USB nodes the lengths may
  // differ: 6 bytes match 8 here, while other nodes of unequal length do not. In the third case
  // 0x81 passes as type 1, but the byte comparison that follows still sees the top bit. The last
  // case fails although both nodes have the same bytes, as a length of 2 cannot hold the header.
  const Case kCases[] = {
      {"same PCI node", Pci(0x1F, 2), Pci(0x1F, 2), true},
      {"other PCI function", Pci(0x1F, 2), Pci(0x1F, 5), false},
      {"type compared without its top bit, bytes as they are", {0x81, 1, 6, 0, 2, 0x1F}, Pci(0x1F, 2), false},
      {"USB port and interface wildcards", Usb(0xFF, 0xFF), Usb(3, 1), true},
      {"USB port given, interface wildcard", Usb(3, 0xFF), Usb(3, 7), true},
      {"USB port differs", Usb(2, 0xFF), Usb(3, 7), false},
      {"USB bytes after the interface are not compared", Usb(3, 1),
       Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, {3, 1, 9, 9}), true},
      {"USB node too short to hold port and interface", Usb(0xFF, 0xFF), {3, 5, 4, 0}, false},
      {"different lengths", Node(1, 4, {1, 2}), Node(1, 4, {1, 2, 3}), false},
      {"different subtypes", Pci(1, 0), Node(1, 2, {0, 1}), false},
      {"a node shorter than its header", {1, 1, 2, 0}, {1, 1, 2, 0}, false},
  };
  for (const Case& c : kCases) {
    const HeapPath pattern(c.pattern), node(c.node);
    EXPECT_EQ(DevicePathNodeMatches(pattern.Path(), node.Path()), c.matches) << c.what;
  }
  const HeapPath pci(Pci(1, 0));
  // A null pattern matches a node, but a null node does not match a pattern, so the order of the
  // arguments matters.
  EXPECT_TRUE(DevicePathNodeMatches(nullptr, pci.Path()));
  EXPECT_FALSE(DevicePathNodeMatches(pci.Path(), nullptr));
}

TEST(DevicePathIsPrefix, OnlyAStrictlyShorterStartIsAPrefix) {
  struct Case {
    const char* what;
    Bytes prefix, path;
    bool isPrefix;
  };
  const Bytes controller = Cat({Acpi(), Pci(0x1F, 2), EndEntire()});
  const Bytes disk = Cat({kSata, EndEntire()});
  // The prefix's end node takes no part in the comparison: the controller's 12 + 6 = 18 bytes of
  // nodes are matched against the start of the disk's. An end-only prefix has no nodes and so
  // fits. In the last case the nodes match too, but the path is malformed behind them, which is
  // enough for a refusal.
  const Case kCases[] = {
      {"controller of its disk", controller, disk, true},
      {"a path of itself", disk, disk, false},
      {"disk of its controller", disk, controller, false},
      {"an end-only prefix", EndEntire(), disk, true},
      {"another controller", Cat({Acpi(), Pci(0x1F, 5), EndEntire()}), disk, false},
      {"a malformed prefix", {1, 1, 0, 0}, disk, false},
      {"a malformed path", controller, Cat({Acpi(), Pci(0x1F, 2), {1, 1, 1, 0}}), false},
  };
  for (const Case& c : kCases) {
    const HeapPath prefix(c.prefix), path(c.path);
    EXPECT_EQ(DevicePathIsPrefix(prefix.Path(), path.Path()), c.isPrefix) << c.what;
  }
  const HeapPath disk1(disk);
  // A null prefix counts as an empty one, while a null path has nothing to be a prefix of.
  EXPECT_TRUE(DevicePathIsPrefix(nullptr, disk1.Path()));
  EXPECT_FALSE(DevicePathIsPrefix(disk1.Path(), nullptr));
}

TEST_F(DevicePath, HandlePrefixNeedsPathsOnBothHandles) {
  // The handles refer to the bytes in these blocks, so the blocks have to live as long as the
  // handles are used.
  HeapPath controller(Cat({Acpi(), Pci(0x1F, 2), EndEntire()}));
  HeapPath disk(Cat({kSata, EndEntire()}));
  EFI_HANDLE controllerHandle =
      platform.InstallProtocol(EFI_DEVICE_PATH_PROTOCOL_GUID, controller.MutablePath());
  EFI_HANDLE diskHandle = platform.InstallProtocol(EFI_DEVICE_PATH_PROTOCOL_GUID, disk.MutablePath());
  EFI_HANDLE bare = platform.NewHandle();
  EXPECT_TRUE(HandleDevicePathIsPrefix(controllerHandle, diskHandle));
  EXPECT_FALSE(HandleDevicePathIsPrefix(diskHandle, controllerHandle));
  EXPECT_FALSE(HandleDevicePathIsPrefix(bare, diskHandle))
      << "no null-prefix shortcut for a handle without a path";
  // The path is missing on the other side here, and the answer is false as well.
  EXPECT_FALSE(HandleDevicePathIsPrefix(controllerHandle, bare));
}

}  // namespace
}  // namespace bootmanager
