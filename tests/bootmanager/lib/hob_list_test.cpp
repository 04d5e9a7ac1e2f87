/*
 * Checks the functions that walk a HOB list to find GUID HOBs, HOBs of a given type and the boot
 * mode. Each test lays out a list in memory with a small builder and keeps the offsets it will
 * need, then compares the pointers the library returns with those places. Several lists hold a HOB
 * that is too short or has length zero, to show where a walk steps over it and where it ends.
 */
#include "lib/hob_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace bootmanager {
namespace {

constexpr EFI_GUID kWanted = {0x4C19049F, 0x4137, 0x4DD3, {0x9C, 0x10, 0x8B, 0x97, 0xA8, 0x3F, 0xFD, 0xFA}};
constexpr EFI_GUID kOther = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// A HOB list laid out in 8-byte aligned memory, built HOB by HOB.
class HobList {
 public:
  // Writes the type at byte 0, the length at byte 2 and the body from byte 8. The length is stored
  // as given, even 0, but at least 8 bytes are laid out, so malformed HOBs can be built. The
  // result is an offset because a later Add may move the bytes.
  size_t Add(UINT16 type, UINT16 length, const std::vector<UINT8>& body = {}) {
    const size_t offset = bytes_.size();
    bytes_.resize(offset + (length < 8 ? 8 : length), 0);
    std::memcpy(&bytes_[offset], &type, 2);
    std::memcpy(&bytes_[offset + 2], &length, 2);
    if (!body.empty())
      std::memcpy(&bytes_[offset + 8], body.data(), std::min(body.size(), bytes_.size() - offset - 8));
    return offset;
  }
  // The header takes 8 bytes and the GUID 16, so the data starts at byte 24; 8 bytes of data make
  // a length of 32.
  size_t AddGuid(const EFI_GUID& guid, const std::vector<UINT8>& data) {
    std::vector<UINT8> body(16 + data.size());
    std::memcpy(body.data(), &guid, 16);
    if (!data.empty()) std::memcpy(body.data() + 16, data.data(), data.size());
    return Add(EFI_HOB_TYPE_GUID_EXTENSION, static_cast<UINT16>(24 + data.size()), body);
  }
  size_t AddHandoff(UINT32 bootMode) {
    std::vector<UINT8> body(48, 0);
    // Byte 4 of the body is byte 12 of the HOB, where the boot mode is read.
    std::memcpy(body.data() + 4, &bootMode, 4);
    return Add(EFI_HOB_TYPE_HANDOFF, 56, body);
  }
  size_t End() { return Add(EFI_HOB_TYPE_END_OF_HOB_LIST, 8); }
  // The pointer holds only until the next Add, so lists are finished before it is taken.
  VOID* At(size_t offset) { return bytes_.data() + offset; }

 private:
  std::vector<UINT8> bytes_;
};

TEST(NextGuidHob, VisitsEveryMatchingHobInTurn) {
  HobList list;
  list.AddHandoff(0);
  list.AddGuid(kOther, {9, 9, 9, 9, 9, 9, 9, 9});
  const size_t first = list.AddGuid(kWanted, {1, 2, 3, 4, 5, 6, 7, 8});
  const size_t second = list.AddGuid(kWanted, {});
  const size_t end = list.End();

  // The cursor is both input and output: after a match it points to the HOB behind the one found,
  // ready for the next call.
  VOID* cursor = list.At(0);
  VOID* data = nullptr;
  UINTN size = 0;
  ASSERT_EQ(NextGuidHob(&cursor, &kWanted, &data, &size), EFI_SUCCESS);
  EXPECT_EQ(data, static_cast<UINT8*>(list.At(first)) + 24);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(cursor, list.At(second));
  ASSERT_EQ(NextGuidHob(&cursor, &kWanted, &data, &size), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(cursor, list.At(end));
  EXPECT_EQ(NextGuidHob(&cursor, &kWanted, &data, &size), EFI_NOT_FOUND);
  EXPECT_EQ(cursor, list.At(end));
  EXPECT_EQ(NextGuidHob(&cursor, &kWanted, nullptr, &size), EFI_INVALID_PARAMETER);
  VOID* none = nullptr;
  EXPECT_EQ(NextGuidHob(&none, &kWanted, &data, &size), EFI_NOT_FOUND) << "no HOB list";
}

TEST(NextGuidHob, StopsAtHobsThatCannotBeWalked) {
  HobList list;
  list.Add(EFI_HOB_TYPE_GUID_EXTENSION, 16, {});  // too short for a GUID: stepped over
  list.AddGuid(kWanted, {7});
  VOID* cursor = list.At(0);
  VOID* data = nullptr;
  ASSERT_EQ(NextGuidHob(&cursor, &kWanted, &data, nullptr), EFI_SUCCESS);
  EXPECT_EQ(*static_cast<UINT8*>(data), 7);

  HobList broken;
  broken.Add(EFI_HOB_TYPE_CPU, 0);  // a zero length would never advance
  // A match lies behind the zero-length HOB, so EFI_NOT_FOUND shows that the walk ended before it.
  broken.AddGuid(kWanted, {7});
  broken.End();
  cursor = broken.At(0);
  EXPECT_EQ(NextGuidHob(&cursor, &kWanted, &data, nullptr), EFI_NOT_FOUND);
}

TEST(NextHobOfType, FindsTheTypeOrGivesTheStartBack) {
  HobList list;
  list.AddHandoff(BOOT_ON_S4_RESUME);
  const size_t guid = list.AddGuid(kOther, {});
  list.Add(EFI_HOB_TYPE_CPU, 0);
  list.Add(EFI_HOB_TYPE_FV, 24);
  list.End();
  // A failed search returns the start pointer, not null, so a caller must check the type of what
  // it gets.
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_GUID_EXTENSION, list.At(0)), list.At(guid));
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_HANDOFF, list.At(0)), list.At(0)) << "the start counts";
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_FV, list.At(0)), list.At(0)) << "the zero-length HOB ends the walk";
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_UEFI_CAPSULE, list.At(guid)), list.At(guid));
  EXPECT_EQ(NextHobOfType(EFI_HOB_TYPE_CPU, nullptr), nullptr);
}

TEST(BootModeFromHandoffHob, ReadsOnlyAHandoffHob) {
  HobList list;
  list.AddHandoff(BOOT_IN_RECOVERY_MODE);
  const size_t guid = list.AddGuid(kOther, {0, 0, 0, 0, 0x20, 0, 0, 0});
  // Twelve bytes end just where the boot mode would begin, so the type alone is not enough.
  const size_t shortHandoff = list.Add(EFI_HOB_TYPE_HANDOFF, 12, {0, 0, 0, 0});
  // The marker is set again after the successful read and must survive the three failing calls.
  UINT32 mode = 0xEE;
  ASSERT_EQ(BootModeFromHandoffHob(list.At(0), &mode), EFI_SUCCESS);
  EXPECT_EQ(mode, BOOT_IN_RECOVERY_MODE);
  mode = 0xEE;
  EXPECT_EQ(BootModeFromHandoffHob(list.At(guid), &mode), EFI_NOT_FOUND);
  EXPECT_EQ(BootModeFromHandoffHob(list.At(shortHandoff), &mode), EFI_NOT_FOUND);
  EXPECT_EQ(BootModeFromHandoffHob(nullptr, &mode), EFI_NOT_FOUND);
  EXPECT_EQ(mode, 0xEEu);
  EXPECT_EQ(BootModeFromHandoffHob(list.At(0), nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace bootmanager
