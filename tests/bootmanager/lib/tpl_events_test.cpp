#include "lib/tpl_events.h"

#include <gtest/gtest.h>

#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

TEST(SetTpl, ReachesLowerAndHigherLevelsAndReturnsThePreviousOne) {
  test_support::TestPlatform platform;
  platform.Boot().SetCurrentTpl(TPL_CALLBACK);
  EXPECT_EQ(SetTpl(TPL_APPLICATION), TPL_CALLBACK) << "lowering, as before StartImage";
  EXPECT_EQ(platform.Boot().CurrentTpl(), TPL_APPLICATION);
  EXPECT_EQ(SetTpl(TPL_NOTIFY), TPL_APPLICATION);
  EXPECT_EQ(platform.Boot().CurrentTpl(), TPL_NOTIFY);
}

VOID EFIAPI CountSignal(EFI_EVENT, VOID* context) { ++*static_cast<int*>(context); }

TEST(CreateReadyToBootEvent, JoinsTheReadyToBootGroup) {
  test_support::TestPlatform platform;
  int signals = 0;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(CreateReadyToBootEvent(TPL_CALLBACK, CountSignal, &signals, &event), EFI_SUCCESS);
  EXPECT_NE(event, nullptr);
  ASSERT_EQ(CreateReadyToBootEvent(TPL_NOTIFY, nullptr, nullptr, &event), EFI_SUCCESS)
      << "a null notify function is replaced";
  const auto& events = platform.Boot().Events();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& created : events) {
    EXPECT_EQ(created.type, EVT_NOTIFY_SIGNAL);
    ASSERT_TRUE(created.group.has_value());
    EXPECT_TRUE(*created.group == EFI_EVENT_GROUP_READY_TO_BOOT);
    ASSERT_NE(created.notify, nullptr);
    created.notify(event, const_cast<VOID*>(created.context));
  }
  EXPECT_EQ(events[0].notify_tpl, TPL_CALLBACK);
  EXPECT_EQ(events[1].notify_tpl, TPL_NOTIFY);
  EXPECT_EQ(signals, 1);
}

}  // namespace
}  // namespace bootmanager
