// The driver's start-up and its exits on platforms that lack a service.
#include <gtest/gtest.h>

#include "tests/platformdata/platform_data_boot.h"

extern "C" EFI_STATUS EFIAPI PlatformDataDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace platformdata_test {
namespace {

struct ExitCase {
  const char* what;
  emulator::PlatformDataServiceSet services;
  EFI_STATUS status;
  size_t records;     // data-hub records logged
  size_t structures;  // SMBIOS structures added
};

// The ACPI table notification is registered before anything is published, so
// a missing service after it ends publication but the driver stays loaded
// (its entry succeeds) to serve the notification; unloading it would leave
// the ACPI support calling into a freed image.
const ExitCase kExitCases[] = {
    {"every service present", {}, EFI_SUCCESS, 41, 47},
    {"no SMBIOS protocol: records logged, then publication ends", {.smbios = false}, EFI_SUCCESS, 41, 0},
    {"no data hub: nothing published", {.data_hub = false}, EFI_SUCCESS, 0, 0},
    {"no HII database: nothing published", {.hii = false}, EFI_SUCCESS, 0, 0},
};

class DriverExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(DriverExit, StatusAndWhatWasPublished) {
  const ExitCase& c = GetParam();
  PlatformDataBoot boot(c.services);
  const UINT64 mark = boot.platform.Memory().NextSequence();
  EXPECT_EQ(boot.StartDriver(), c.status) << c.what;
  EXPECT_EQ(boot.services.Hub().Records().size(), c.records) << c.what;
  EXPECT_EQ(boot.services.Smbios().Structures().size(), c.structures) << c.what;
  // Whatever the exit, the driver keeps no pool buffer but the string list it registered.
  for (const auto& allocation : boot.platform.Memory().LiveAllocations(mark))
    EXPECT_NE(allocation.type, EfiBootServicesData) << c.what << ": " << boot.platform.Memory().LeakReport(mark);
}

INSTANTIATE_TEST_SUITE_P(Platforms, DriverExit, ::testing::ValuesIn(kExitCases),
                         CaseName<::testing::TestParamInfo<ExitCase>>);

TEST(DriverEntry, ImageWithoutLoadedImageIsUnsupported) {
  PlatformDataBoot boot;
  int marker = 0;
  EFI_HANDLE handle = nullptr;
  constexpr EFI_GUID kSomeProtocol = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  boot.platform.BootServices()->InstallProtocolInterface(&handle, &kSomeProtocol, EFI_NATIVE_INTERFACE, &marker);
  EXPECT_EQ(PlatformDataDriverEntry(handle, boot.platform.SystemTable()), EFI_UNSUPPORTED);
  EXPECT_TRUE(boot.services.Hub().Records().empty());
}

TEST(DriverEntry, PublishesOnceAndRegistersTheStringsOnce) {
  PlatformDataBoot boot;
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  EXPECT_EQ(boot.services.Hii().Registrations(), 1u);
  // 41 template structures in table order, then the six built in code.
  const auto& structures = boot.services.Smbios().Structures();
  ASSERT_EQ(structures.size(), 47u);
  const UINT8 kFixedTypes[] = {18, 21, 23, 24, 27, 39};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(structures[41 + i].Type(), kFixedTypes[i]);
  EXPECT_EQ(structures[0].Type(), 0);
  EXPECT_EQ(structures[40].Type(), 32);
}

}  // namespace
}  // namespace platformdata_test
