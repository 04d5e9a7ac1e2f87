// InitializeSecurity: the pre-boot authentication runs only when the platform
// has it armed, at TPL_APPLICATION; a user who does not pass it does not boot.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "bootmanager/core/bds_entry.h"
#include "bootmanager/core/security_diagnostic_tasks.h"
#include "emulator/hooks/pre_boot_authentication.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using emulator::PreBootAuthentication;

// The platform is built before the authentication and destroyed after it, because members are
// destroyed in reverse order.
class InitializeSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.UseTablesWithoutDriver();
    // ASSERT in SetUp keeps the test body from running when the install fails.
    ASSERT_EQ(pba.Install(), EFI_SUCCESS);
  }
  BdsPlatform platform;
  PreBootAuthentication pba;
};

TEST_F(InitializeSecurity, AnArmedAuthenticationRunsAtApplicationLevelAndOpensAOneSecondWindow) {
  ASSERT_EQ(PreBootAuthentication::Arm(platform.Variables()), EFI_SUCCESS);
  bootmanager::mTimeout = 0;
  EFI_BOOT_SERVICES* bs = platform.SystemTable()->BootServices;
  // The caller's level is raised first. Otherwise a run at TPL_APPLICATION could simply be the
  // level that was already set.
  const EFI_TPL entry = bs->RaiseTPL(TPL_CALLBACK);

  EXPECT_EQ(bootmanager::InitializeSecurity(nullptr, 0), EFI_SUCCESS);

  EXPECT_EQ(pba.TplsAtCall(), std::vector<EFI_TPL>{TPL_APPLICATION});
  // InitializeSecurity has to come back to the level of its caller, not stay at the lower one.
  EXPECT_EQ(platform.Core().Events().CurrentTpl(), TPL_CALLBACK);
  bs->RestoreTPL(entry);
  EXPECT_EQ(bootmanager::mTimeout, 1);
}

TEST_F(InitializeSecurity, ATimeoutThatIsNotZeroStays) {
  ASSERT_EQ(PreBootAuthentication::Arm(platform.Variables()), EFI_SUCCESS);
  bootmanager::mTimeout = 5;
  EXPECT_EQ(bootmanager::InitializeSecurity(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::mTimeout, 5);
}

// One state of the variable that must leave the authentication unarmed. With write false the
// variable is not created, and size and armed play no part.
struct ArmingCase {
  const char* what;
  bool write;
  size_t size;
  UINT8 armed;
};
// Makes gtest print the text of a failing case instead of its raw bytes.
void PrintTo(const ArmingCase& c, std::ostream* out) { *out << c.what; }

class Unarmed : public InitializeSecurity, public ::testing::WithParamInterface<ArmingCase> {};

TEST_P(Unarmed, AuthenticationDoesNotRun) {
  if (GetParam().write)
    ASSERT_EQ(PreBootAuthentication::Arm(platform.Variables(), GetParam().armed, GetParam().size), EFI_SUCCESS);
  bootmanager::mTimeout = 0;
  EXPECT_EQ(bootmanager::InitializeSecurity(nullptr, 0), EFI_SUCCESS);
  // The result is EFI_SUCCESS whether or not the authentication ran, so only the attempt count
  // shows that it was skipped.
  EXPECT_EQ(pba.Attempts(), 0u);
  EXPECT_EQ(bootmanager::mTimeout, 0);
}

INSTANTIATE_TEST_SUITE_P(Pba, Unarmed,
                         ::testing::Values(ArmingCase{"no PbaStatusVar", false, 0, 0},
                                           ArmingCase{"PbaStatusVar of 11 bytes", true, 11, 1},
                                           ArmingCase{"byte 11 is 0", true, 12, 0}),
                         [](const ::testing::TestParamInfo<ArmingCase>& info) {
                           // Test names take only letters and digits, so the index stands in for
                           // the case text.
                           return "Case" + std::to_string(info.index);
                         });

TEST_F(InitializeSecurity, AFailedAttemptIsAskedAgainAndASuccessGoesOn) {
  ASSERT_EQ(PreBootAuthentication::Arm(platform.Variables()), EFI_SUCCESS);
  // The results are used up in order: two refusals, then the success that ends the loop at attempt
  // 3.
  pba.SetResults({EFI_ACCESS_DENIED, EFI_ACCESS_DENIED, EFI_SUCCESS});
  EXPECT_EQ(bootmanager::InitializeSecurity(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(pba.Attempts(), 3u);
}

TEST_F(InitializeSecurity, AUserWhoFailsEveryAttemptDoesNotBootThePlatformShutsDown) {
  ASSERT_EQ(PreBootAuthentication::Arm(platform.Variables()), EFI_SUCCESS);
  // This one result has to serve all three attempts that are expected below.
  pba.SetResults({EFI_ACCESS_DENIED});
  bool went_on = false;
  // Run returns when the reset ends the boot, so went_on stays false unless InitializeSecurity
  // returns to its caller.
  const emulator::BootEnd end = platform.Run([&] {
    bootmanager::InitializeSecurity(nullptr, 0);
    went_on = true;
  });
  EXPECT_FALSE(went_on);
  EXPECT_EQ(end.reason, emulator::BootEndReason::Reset);
  EXPECT_EQ(end.reset_type, EfiResetShutdown);
  EXPECT_EQ(pba.Attempts(), 3u);
}

}  // namespace
