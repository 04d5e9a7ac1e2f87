/*
 * Checks the thin layer between the driver and the firmware's variable services: reads that hand
 * out pool buffers, and writes that return the service's own status. GetVariable in the runtime
 * services table is replaced by an interposer, which counts the calls and can fail a chosen one
 * before it reaches the emulator. A read makes two calls, one for the size and one into the
 * buffer, so failing the second shows what happens between allocation and result.
 */
#include "options/variable_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/pool_memory.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

constexpr EFI_GUID kVendor = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr UINT32 kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Stands between the driver and the emulator's GetVariable so that a test can
// make one call of a read fail, or answer for a variable of size 0, which
// no store can hold since writing size 0 deletes.
struct GetVariableInterposer {
  static EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                       UINTN* size, VOID* data) {
    // Counted before the comparison, so the first call is number 1 and a failCall of 0 matches
    // none.
    ++calls;
    // Returns without touching the out arguments, so whatever the caller reports afterwards is its
    // own doing.
    if (calls == failCall) return failStatus;
    if (emptyVariable) {
      *size = 0;
      return EFI_SUCCESS;
    }
    return original(name, guid, attributes, size, data);
  }
  // The service table takes a plain function pointer with no context, so everything the interposer
  // needs has to be static.
  static inline EFI_GET_VARIABLE original = nullptr;
  static inline int calls = 0;
  static inline int failCall = 0;
  static inline EFI_STATUS failStatus = EFI_SUCCESS;
  static inline bool emptyVariable = false;
};

class VariableAccess : public ::testing::Test {
 protected:
  VariableAccess() {
    // The platform member already exists when this body runs. The original must be saved before
    // the slot is overwritten, or the interposer would end up calling itself.
    GetVariableInterposer::original = platform.SystemTable()->RuntimeServices->GetVariable;
    platform.SystemTable()->RuntimeServices->GetVariable = GetVariableInterposer::GetVariable;
  }
  void FailCall(int n, EFI_STATUS status) {
    // The count runs on across reads, so n is relative to now: after 3 calls, FailCall(2, ...)
    // marks call 5, the second one from here.
    GetVariableInterposer::failCall = GetVariableInterposer::calls + n;
    GetVariableInterposer::failStatus = status;
  }

  test_support::TestPlatform platform;
};

TEST_F(VariableAccess, ReadHandsOutAPoolCopyWithAttributesAndSize) {
  const std::vector<UINT8> value = {1, 0, 3, 0, 2, 0};
  ASSERT_EQ(WriteGlobalVariable(u"BootOrder", kNvBsRt, value.size(), value.data()), EFI_SUCCESS);
  UINT32 attributes = 0;
  UINTN size = 0;
  VOID* data = nullptr;
  ASSERT_EQ(ReadGlobalVariable(u"BootOrder", &attributes, &size, &data), EFI_SUCCESS);
  EXPECT_EQ(attributes, kNvBsRt);
  ASSERT_EQ(size, value.size());
  EXPECT_EQ(std::memcmp(data, value.data(), size), 0);
  // The buffer belongs to the caller, who gives it back with ReleasePool.
  EXPECT_EQ(platform.PoolType(data), EfiBootServicesData);
  ReleasePool(data);

  // Each out argument may be left out; without a data out it is an existence test.
  EXPECT_EQ(ReadGlobalVariable(u"BootOrder", nullptr, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(ReadGlobalVariable(u"BootOrder", nullptr, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(size, value.size());
}

TEST_F(VariableAccess, FailedReadsLeaveTheOutArgumentsZeroAndNoBuffer) {
  const UINT16 timeout = 5;
  ASSERT_EQ(WriteVariable(u"Timeout", &kVendor, kNvBsRt, sizeof(timeout), &timeout), EFI_SUCCESS);
  // Each case breaks the read at a different step: finding the variable, allocating the buffer, or
  // filling it.
  struct Case {
    const char* what;
    const CHAR16* name;
    int failCall;  // 0: none; 2: the read into the buffer
    bool failPool;
    EFI_STATUS status;
  };
  const Case kCases[] = {
      {"missing variable", u"Missing", 0, false, EFI_NOT_FOUND},
      {"the read into the buffer fails", u"Timeout", 2, false, EFI_DEVICE_ERROR},
      {"no pool for the value", u"Timeout", 0, true, EFI_OUT_OF_RESOURCES},
  };
  for (const Case& c : kCases) {
    // An earlier case's mark needs no reset: the call count only grows, so a number that has
    // passed does not come up again.
    if (c.failCall != 0) FailCall(c.failCall, EFI_DEVICE_ERROR);
    if (c.failPool) platform.FailNthAllocation(1);
    // The out arguments start out non-zero, so the zeros below prove that the failed read wrote
    // them.
    UINT32 attributes = 0xEEEE;
    UINTN size = 0xEEEE;
    VOID* data = &size;
    EXPECT_EQ(ReadVariable(c.name, &kVendor, &attributes, &size, &data), c.status) << c.what;
    EXPECT_EQ(attributes, 0u) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
    EXPECT_EQ(data, nullptr) << c.what;
    EXPECT_EQ(platform.LivePoolBuffers(), 0u) << c.what << ": the buffer must not leak";
  }
}

TEST_F(VariableAccess, VariableOfSizeZeroIsASuccessWithNothingHandedOut) {
  GetVariableInterposer::emptyVariable = true;
  UINTN size = 7;
  // Any non-null address will do; it shows that null is really stored and not just left over.
  VOID* data = &size;
  EXPECT_EQ(ReadGlobalVariable(u"Empty", nullptr, &size, &data), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(ReadVariableBuffer(u"Empty", &kVendor, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(VariableAccess, ReadBufferGivesAZeroedCopyOrNull) {
  const UINT8 system[69] = {1, 2, 3};
  // Stored without runtime access, 7 & ~4 = 3. The 69 bytes are 1, 2, 3 and then zeros.
  ASSERT_EQ(
      WriteVariable(u"System", &kVendor, kNvBsRt & ~EFI_VARIABLE_RUNTIME_ACCESS, sizeof(system), system),
      EFI_SUCCESS);
  UINTN size = 0;
  VOID* value = ReadVariableBuffer(u"System", &kVendor, &size);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(size, sizeof(system));
  EXPECT_EQ(std::memcmp(value, system, sizeof(system)), 0);
  ReleasePool(value);

  size = 99;
  EXPECT_EQ(ReadVariableBuffer(u"Missing", &kVendor, &size), nullptr);
  // A missing variable sets the size to 0, while running out of pool, below, leaves it alone. The
  // null result is the same for both, so only the size tells them apart.
  EXPECT_EQ(size, 0u);

  size = 99;
  platform.FailNthAllocation(1);
  EXPECT_EQ(ReadVariableBuffer(u"System", &kVendor, &size), nullptr);
  EXPECT_EQ(size, 99u) << "no pool: the size is not touched";

  // An unreadable variable reads as empty: a zeroed buffer and size 0.
  FailCall(2, EFI_DEVICE_ERROR);
  // The first call succeeds and reports 69 bytes, so a buffer is allocated; the second call, which
  // should fill it, fails.
  value = ReadVariableBuffer(u"System", &kVendor, &size);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(size, 0u);
  // The buffer was allocated for the 69 bytes first reported, so all of them can be read here even
  // though the returned size is 0.
  EXPECT_EQ(std::vector<UINT8>(static_cast<UINT8*>(value), static_cast<UINT8*>(value) + sizeof(system)),
            std::vector<UINT8>(sizeof(system), 0));
  ReleasePool(value);
}

TEST_F(VariableAccess, WritesPassStraightToTheService) {
  const UINT32 support = 0x303;
  EXPECT_EQ(
      WriteGlobalVariable(u"BootOptionSupport", EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          sizeof(support), &support),
      EFI_SUCCESS);
  const emulator::Variable* stored =
      platform.Variables().Find(u"BootOptionSupport", EFI_GLOBAL_VARIABLE_GUID);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  // 0x303 as a little-endian UINT32.
  EXPECT_EQ(stored->data, (std::vector<UINT8>{0x03, 0x03, 0, 0}));

  EXPECT_EQ(WriteGlobalVariable(u"BootOptionSupport", kNvBsRt, 0, nullptr), EFI_SUCCESS) << "size 0 deletes";
  EXPECT_EQ(platform.Variables().Find(u"BootOptionSupport", EFI_GLOBAL_VARIABLE_GUID), nullptr);
  EXPECT_EQ(WriteVariable(u"NeverWritten", &kVendor, kNvBsRt, 0, nullptr), EFI_NOT_FOUND)
      << "the service's answer for deleting a missing variable, unchanged";
  // The service refuses the attribute value 0x1000, and that status also comes back unchanged.
  EXPECT_EQ(WriteVariable(u"Bad", &kVendor, 0x1000, 1, "x"), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace bootmanager
