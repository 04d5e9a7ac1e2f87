// The driver's entry: the boot-manager variables it prepares and the BDS
// protocol it installs.
#include <gtest/gtest.h>

#include <cstring>

#include "bootmanager/core/bds_entry.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using bds_test::kNonVolatile;
using bds_test::kVolatile;

// Gives the form in which the language variables are stored: the characters followed, by default,
// by one zero byte. "en-US" so becomes six bytes, and a value stored without its terminator fails
// the comparison.
std::vector<UINT8> Bytes(std::string_view text, bool terminator = true) {
  std::vector<UINT8> bytes(text.begin(), text.end());
  if (terminator) bytes.push_back(0);
  return bytes;
}

// A missing variable gives 0 instead of a null dereference. Both attribute sets the tests compare
// with are non-zero, so absence shows up as a plain mismatch.
UINT32 AttributesOf(BdsPlatform& platform, std::u16string_view name) {
  const emulator::Variable* variable = platform.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID);
  return variable != nullptr ? variable->attributes : 0;
}

TEST(DriverEntry, PrintsTheBannerAndInstallsTheBdsProtocolOnTheImageHandle) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  EXPECT_EQ(platform.ConsoleText(), u"Boot Manager\r\n");
  ASSERT_NE(platform.Bds(), nullptr);
  // Compares addresses, not contents: the protocol found must be the driver's own mBds object,
  // which the boot-loop tests pass to BdsEntry directly.
  EXPECT_EQ(platform.Bds(), &bootmanager::mBds);
  EXPECT_EQ(bootmanager::mBdsHandle, platform.ImageHandle());
  EXPECT_EQ(bootmanager::mImageHandle, platform.ImageHandle());
  EXPECT_EQ(bootmanager::mFvDeviceHandle, platform.FvHandle());
}

// `stored` is what the variable holds before the driver starts, with nullopt for no variable.
// `expected` is checked twice, against mTimeout and against the bytes left in the store.
struct TimeoutCase {
  const char* what;
  std::optional<std::vector<UINT8>> stored;
  UINT16 expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description
// instead of a dump of its bytes.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.what; }

class Timeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(Timeout, IsTakenOnlyFromATwoByteValue) {
  BdsPlatform platform;
  // Has to come before StartDriver, because the driver's entry is what reads the variable.
  if (GetParam().stored) platform.SetGlobalVariable(u"Timeout", kNonVolatile, *GetParam().stored);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  EXPECT_EQ(bootmanager::mTimeout, GetParam().expected);
  // Low byte first, so 10 becomes {10, 0}. The whole vector is compared, which also checks the
  // size: a stored {5, 0, 0, 0} must end as {3, 0}, not as four bytes.
  const std::vector<UINT8> expected_value = {static_cast<UINT8>(GetParam().expected),
                                             static_cast<UINT8>(GetParam().expected >> 8)};
  EXPECT_EQ(platform.GlobalVariable(u"Timeout"), expected_value);
  EXPECT_EQ(AttributesOf(platform, u"Timeout"), kNonVolatile);
}

// The zero case keeps a valid timeout of 0 apart from a missing one. A value of the wrong size is
// not converted: the four-byte 5 and the one-byte 7 both end as 3. Test names use the index
// because GoogleTest does not accept spaces or colons in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Timeout,
    testing::Values(TimeoutCase{"missing: 3 seconds, written", std::nullopt, 3},
                    TimeoutCase{"two bytes: kept", std::vector<UINT8>{10, 0}, 10},
                    TimeoutCase{"two bytes of zero: kept", std::vector<UINT8>{0, 0}, 0},
                    TimeoutCase{"four bytes: replaced by a two-byte 3", std::vector<UINT8>{5, 0, 0, 0}, 3},
                    TimeoutCase{"one byte: replaced by a two-byte 3", std::vector<UINT8>{7}, 3}),
    [](const testing::TestParamInfo<TimeoutCase>& info) { return "Case" + std::to_string(info.index); });

TEST(DriverEntry, RewritesBootOptionSupportEvenWhenItHoldsTheValueAlready) {
  BdsPlatform platform;
  // Stored by an earlier firmware as non-volatile, with the value this one writes.
  platform.SetGlobalVariable(u"BootOptionSupport", kNonVolatile, std::vector<UINT8>{0x03, 0x03, 0x00, 0x00});
  // Taken after the variable is seeded, so that the setup's own write does not appear among the
  // driver's writes.
  const size_t mark = platform.LogMark();
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  EXPECT_EQ(platform.GlobalVariable(u"BootOptionSupport"), (std::vector<UINT8>{0x03, 0x03, 0x00, 0x00}));
  // The bytes are the same before and after, so the attributes are what shows that the
  // non-volatile copy was replaced by a volatile one.
  EXPECT_EQ(AttributesOf(platform, u"BootOptionSupport"), kVolatile);
  const auto writes = platform.LogOf({"variable"}, mark);
  // The size 0 write deletes the old variable. It has to come first, since SetVariable does not
  // change the attributes of a variable that exists.
  const std::vector<std::string> expected = {"variable: set BootOptionSupport size 0",
                                             "variable: set BootOptionSupport size 4"};
  // The entry writes other variables too, such as "Timeout", so the log is narrowed to this one
  // before the order is compared.
  std::vector<std::string> option_support_writes;
  for (const auto& write : writes)
    if (write.find("BootOptionSupport") != std::string::npos) option_support_writes.push_back(write);
  EXPECT_EQ(option_support_writes, expected);
}

TEST(DriverEntry, CreatesMissingLanguageVariables) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  EXPECT_EQ(platform.GlobalVariable(u"PlatformLangCodes"), Bytes("en-US;ja-JP;fr-FR;ko-KR"));
  // Four codes of five characters, three separators and the terminator: 20 + 3 + 1 = 24. This pins
  // the size without relying on Bytes.
  EXPECT_EQ(platform.GlobalVariable(u"PlatformLangCodes")->size(), 24u);
  EXPECT_EQ(AttributesOf(platform, u"PlatformLangCodes"), kVolatile);
  EXPECT_EQ(platform.GlobalVariable(u"PlatformLang"), Bytes("en-US"));
  EXPECT_EQ(AttributesOf(platform, u"PlatformLang"), kNonVolatile);
}

TEST(DriverEntry, KeepsLanguageVariablesThatExist) {
  BdsPlatform platform;
  platform.SetGlobalVariable(u"PlatformLangCodes", kVolatile, Bytes("de-DE;en-US"));
  // "xx" is not among the codes stored above, and it must survive all the same: the entry tests
  // for existence, not for a supported language.
  platform.SetGlobalVariable(u"PlatformLang", kNonVolatile, Bytes("xx"));
  const size_t mark = platform.LogMark();
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  EXPECT_EQ(platform.GlobalVariable(u"PlatformLangCodes"), Bytes("de-DE;en-US"));
  EXPECT_EQ(platform.GlobalVariable(u"PlatformLang"), Bytes("xx"));
  // "PlatformLang" is also the start of "PlatformLangCodes", so one search covers both variables.
  // It catches a rewrite with equal bytes, which the value checks above would miss.
  for (const auto& write : platform.LogOf({"variable"}, mark))
    EXPECT_EQ(write.find("PlatformLang"), std::string::npos);
}

TEST(DriverEntry, TakesTheBootModeFromTheHandOffHobMasked) {
  // The extra 0x40 bit must not reach mBootMode; otherwise comparisons with the plain boot-mode
  // constants would fail.
  BdsPlatform platform(0x40 | BOOT_ON_S4_RESUME);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::mBootMode, BOOT_ON_S4_RESUME);
}

TEST(DriverEntry, WithoutHobListTheBootModeIsFullConfiguration) {
  // Recovery mode differs from the fallback, so a boot mode still taken from the hand-off HOB
  // would be noticed.
  BdsPlatform platform(BOOT_IN_RECOVERY_MODE);
  platform.RemoveHobList();
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::mBootMode, BOOT_WITH_FULL_CONFIGURATION);
}

TEST(DriverEntry, AnAllocationFailureWritesOverNoStoredValue) {
  // A "Timeout" that cannot be read for want of pool may be a good one.
  const std::vector<UINT8> timeout = {10, 0};
  const std::vector<UINT8> language = {'f', 'r', '-', 'F', 'R', 0};
  // Moves the failure through the entry one allocation at a time, with a new platform for each n
  // so that no earlier run affects the next.
  for (UINT64 n = 1; n <= 8; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    BdsPlatform platform;
    platform.SetGlobalVariable(u"Timeout", kNonVolatile, timeout);
    platform.SetGlobalVariable(u"PlatformLang", kNonVolatile, language);
    platform.Core().Memory().FailNthAllocation(n);
    // The status is ignored on purpose: the driver may or may not start when an allocation fails.
    // What the test holds it to is that both stored values stay as they were.
    platform.StartDriver();
    EXPECT_EQ(platform.GlobalVariable(u"Timeout"), timeout);
    EXPECT_EQ(platform.GlobalVariable(u"PlatformLang"), language);
  }
}

TEST(DriverEntry, WithoutVariableServicesStillInstallsTheBdsProtocol) {
  // A driver dispatched before the variable drivers finds SetVariable not
  // ready; the entry does not report the failed writes.
  BdsPlatform platform;
  emulator::RuntimeServices::Current()->SetVariableServicesAvailable(false);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  EXPECT_NE(platform.Bds(), nullptr);
  // The default still applies in memory although it could not be stored, so the boot has a usable
  // timeout.
  EXPECT_EQ(bootmanager::mTimeout, 3);
}

}  // namespace
