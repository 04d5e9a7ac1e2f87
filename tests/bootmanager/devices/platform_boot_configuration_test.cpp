// Reading "System" and "UCR" and the answers given from them.
#include "bootmanager/devices/platform_boot_configuration.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bootmanager/lib/service_tables.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using bds_test::kNonVolatile;

struct Expected {
  UINT8 legacy, legacy_first, uefi, fast, shadow, diagnostic_splash;
};

struct ConfigCase {
  const char* what;
  std::optional<std::vector<UINT8>> system;  // the stored value, if any
  Expected expected;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.what; }

// Builds a stored value of `size` zero bytes, then sets single bytes by offset. An offset must be
// below `size`, because the subscript is not checked. The default of 69 bytes is the length the
// cases expect to be accepted.
std::vector<UINT8> System(std::initializer_list<std::pair<size_t, UINT8>> bytes, size_t size = 69) {
  std::vector<UINT8> value(size, 0);
  for (auto [offset, byte] : bytes) value[offset] = byte;
  return value;
}

// The two values of a wrong length hold legacy boot on and UEFI boot off, the opposite of the
// defaults, so a read that took them would show. Byte 0x1C overrides byte 2 only when it is 1:
// with {2, 1} the legacy answer is 1 for a 0x1C of 2, but 0 for a 0x1C of 1.
const ConfigCase kCases[] = {
    {"no System: UEFI boot only", std::nullopt, {0, 0, 1, 0, 0, 0}},
    {"a 70-byte System counts as none", System({{2, 1}, {3, 0}, {5, 1}}, 70), {0, 0, 1, 0, 0, 0}},
    {"a 68-byte System counts as none", System({{2, 1}, {3, 0}, {5, 1}}, 68), {0, 0, 1, 0, 0, 0}},
    {"every boot field as stored",
     System({{0, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {8, 1}}),
     {1, 1, 1, 1, 1, 1}},
    {"DisableLegacyBoot 1 turns legacy boot off", System({{2, 1}, {3, 1}, {0x1C, 1}}), {0, 0, 1, 0, 0, 0}},
    {"DisableLegacyBoot other than 1 leaves legacy boot on", System({{2, 1}, {0x1C, 2}}), {1, 0, 0, 0, 0, 0}},
    {"a System that turns UEFI boot off is believed", System({{2, 1}, {3, 0}}), {1, 0, 0, 0, 0, 0}},
};

class PlatformBootConfiguration : public testing::TestWithParam<ConfigCase> {};

TEST_P(PlatformBootConfiguration, AnswersFromTheSystemVariable) {
  const ConfigCase& c = GetParam();
  BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  if (c.system) platform.SetVariable(u"System", SYSTEM_CONFIGURATION_GUID, kNonVolatile, *c.system);

  EXPECT_EQ(bootmanager::ReadPlatformBootConfiguration(), EFI_SUCCESS);

  // Neither 0 nor 1, so the comparison below fails if the call leaves the argument unwritten.
  UINT8 legacy_first = 0xAA;
  EXPECT_EQ(bootmanager::GetLegacyBootPolicy(&legacy_first), c.expected.legacy);
  // The out argument is optional: with null the answer is the same.
  EXPECT_EQ(bootmanager::GetLegacyBootPolicy(nullptr), c.expected.legacy);
  EXPECT_EQ(legacy_first, c.expected.legacy_first);
  EXPECT_EQ(bootmanager::IsUefiBootEnabled(), c.expected.uefi);
  EXPECT_EQ(bootmanager::IsFastBoot(), c.expected.fast);
  EXPECT_EQ(bootmanager::IsShadowOptionRomsEnabled(), c.expected.shadow);
  EXPECT_EQ(bootmanager::mSystemConfiguration.DiagnosticSplash, c.expected.diagnostic_splash);
  EXPECT_TRUE(bootmanager::IsHotkeyDisplayEnabled());
}

// gtest takes only letters, digits and underscores in a case name, so the index names the case
// instead of `what`, which contains spaces.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformBootConfiguration, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// Each byte except 0x1C holds its own offset, so the value of a field tells where it lies:
// NetworkIpv6 reads 0x29 because it is byte 41 of the variable. A field that moved in the
// structure would read another number.
TEST(PlatformBootConfiguration, CarriesTheBytesItDoesNotInterpret) {
  BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  std::vector<UINT8> value(69);
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<UINT8>(i);
  value[0x1C] = 0;
  platform.SetVariable(u"System", SYSTEM_CONFIGURATION_GUID, kNonVolatile, value);

  bootmanager::ReadPlatformBootConfiguration();

  EXPECT_EQ(std::memcmp(&bootmanager::mSystemConfiguration, value.data(), value.size()), 0);
  EXPECT_EQ(bootmanager::mSystemConfiguration.HotkeysOnS4Resume, 0x1E);
  EXPECT_EQ(bootmanager::mSystemConfiguration.NetworkIpv6, 0x29);
}

// The answer is worked out during the read and then kept, so storing BootOrder does not change it.
// Only the second read, which finds the variable, turns it to false.
TEST(PlatformBootConfiguration, NotesAMissingBootOrderForTheWholeBoot) {
  BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  bootmanager::ReadPlatformBootConfiguration();
  EXPECT_TRUE(bootmanager::BootOrderWasMissing());

  // Created later in the same boot: still a first boot.
  platform.SetGlobalVariable(u"BootOrder", kNonVolatile, std::vector<UINT8>{1, 0});
  EXPECT_TRUE(bootmanager::BootOrderWasMissing());

  bootmanager::ReadPlatformBootConfiguration();
  EXPECT_FALSE(bootmanager::BootOrderWasMissing());
}

// The accepted length is 24 bytes. The four zero bytes stored later would turn SuppressSplash to 0
// if they were copied, so the 1 that remains shows they were passed over.
TEST(PlatformBootConfiguration, ReadsUcrOnlyWhenItHasItsSize) {
  BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  std::vector<UINT8> ucr(24, 0);
  ucr[0] = 1;
  platform.SetVariable(u"UCR", UCR_CONFIGURATION_GUID, kNonVolatile, ucr);
  bootmanager::ReadPlatformBootConfiguration();
  EXPECT_EQ(bootmanager::mUcrConfiguration.SuppressSplash, 1u);

  // A shorter value is not read: the copy keeps what it held.
  platform.SetVariable(u"UCR", UCR_CONFIGURATION_GUID, kNonVolatile, std::vector<UINT8>{0, 0, 0, 0});
  bootmanager::ReadPlatformBootConfiguration();
  EXPECT_EQ(bootmanager::mUcrConfiguration.SuppressSplash, 1u);
}

}  // namespace
