/*
 * Installs scripted milestone hooks and calls them as a driver would, through protocol pointers
 * located with the boot services. Scripted answers decide the returned status and flags, while
 * added actions run during the call and may edit the caller's context. Calls are kept per hook and
 * also logged on the platform, so the tests check both the answers and the records. A hook's
 * protocol is present for the lifetime of its object, which is why the tests look the hooks up
 * again after creating or destroying one.
 */
#include "emulator/hooks/milestone_hook.h"

#include <gtest/gtest.h>

#include <memory>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// The hooks a driver finds, in handle order, through the boot services.
std::vector<MILESTONE_TASK_PROTOCOL*> LocateHooks(Platform& platform) {
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  std::vector<MILESTONE_TASK_PROTOCOL*> hooks;
  // With no hook installed the lookup fails and leaves no buffer to free, so the empty list is
  // returned at once.
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &MILESTONE_TASK_PROTOCOL_GUID, nullptr, &count, &handles)))
    return hooks;
  for (UINTN i = 0; i < count; ++i) {
    VOID* hook = nullptr;
    bs->HandleProtocol(handles[i], &MILESTONE_TASK_PROTOCOL_GUID, &hook);
    hooks.push_back(static_cast<MILESTONE_TASK_PROTOCOL*>(hook));
  }
  // The handle buffer belongs to the caller; the interface pointers collected from it stay usable
  // after it is freed.
  bs->FreePool(handles);
  return hooks;
}

TEST(MilestoneHook, AnswersAsScriptedAndNothingOtherwise) {
  Platform platform;
  MilestoneHook hook("scripted");
  hook.AnswerQuery(11, {.status = EFI_DEVICE_ERROR, .handled = true});
  hook.AnswerNotify(11, MILESTONE_PHASE_REPLACE, EFI_ABORTED);
  auto hooks = LocateHooks(platform);
  ASSERT_EQ(hooks.size(), 1u);

  // The flags start out opposite to the expected answers, so a Query that left them untouched
  // would fail the checks below.
  BOOLEAN handled = false, override = true;
  EXPECT_EQ(hooks[0]->Query(11, nullptr, 0, &handled, &override), EFI_DEVICE_ERROR);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(override);
  EXPECT_EQ(hooks[0]->Query(12, nullptr, 0, &handled, &override), EFI_SUCCESS);
  EXPECT_FALSE(handled);
  EXPECT_EQ(hooks[0]->Notify(11, MILESTONE_PHASE_REPLACE, nullptr, 0), EFI_ABORTED);
  // An unscripted replace phase answers EFI_UNSUPPORTED, but an unscripted before phase answers
  // EFI_SUCCESS.
  EXPECT_EQ(hooks[0]->Notify(12, MILESTONE_PHASE_REPLACE, nullptr, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(hooks[0]->Notify(12, MILESTONE_PHASE_BEFORE, nullptr, 0), EFI_SUCCESS);

  std::vector<std::string> log;
  for (const auto& entry : platform.Log().OfKind("milestone")) log.push_back(entry.text);
  // Unscripted calls are logged too, in call order, with the hook's name in front.
  EXPECT_EQ(log, (std::vector<std::string>{"scripted query 11", "scripted query 12", "scripted replace 11",
                                           "scripted replace 12", "scripted before 12"}));
}

TEST(MilestoneHook, EveryHookHasItsOwnEntryPoints) {
  Platform platform;
  MilestoneHook a("a"), b("b");
  b.AnswerEveryQuery({.override = true});
  auto hooks = LocateHooks(platform);
  ASSERT_EQ(hooks.size(), 2u);
  // Query receives no pointer to its own protocol, so a distinct function address is what tells
  // one hook from another.
  EXPECT_NE(hooks[0]->Query, hooks[1]->Query);

  BOOLEAN handled = false, override = false;
  // Handle order follows construction order here, so index 1 is b, and a must record nothing.
  hooks[1]->Query(3, nullptr, 0, &handled, &override);
  EXPECT_TRUE(override);
  EXPECT_TRUE(a.Calls().empty());
  ASSERT_EQ(b.Calls().size(), 1u);
  EXPECT_EQ(b.Calls()[0].milestone, 3u);
}

TEST(MilestoneHook, ActionsSeeAndChangeTheContextInTheOrderTheyWereAdded) {
  Platform platform;
  MilestoneHook hook;
  std::vector<int> order;
  // Actions get the caller's own bytes, not a copy: the second action and the caller both see the
  // zero written here.
  hook.OnQuery(22, [&](std::span<UINT8> context) {
    order.push_back(1);
    context[2] = 0;
  });
  hook.OnQuery(22, [&](std::span<UINT8> context) {
    order.push_back(2);
    EXPECT_EQ(context[2], 0);
  });
  // Byte 2 of this structure is RunBootOrder, the one the actions address as context[2].
  BOOT_LOOP_CONTEXT context{.Attempt = 1, .NoHotkeyLaunch = 0, .RunBootOrder = 1};
  BOOLEAN handled, override;

  LocateHooks(platform)[0]->Query(22, &context, sizeof(context), &handled, &override);

  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(context.RunBootOrder, 0);
  // The record shows what the hook was given, before its actions ran.
  ASSERT_EQ(hook.Calls().size(), 1u);
  EXPECT_EQ(hook.Calls()[0].context.size(), sizeof(context));
  // The record still holds 1 although the caller's field is now 0, so it must be a copy taken
  // before the first action.
  EXPECT_EQ(hook.Calls()[0].context[2], 1);
}

TEST(MilestoneHook, AHookMadeInsideAnActionIsInstalledAtOnceAndADestroyedOneIsGone) {
  Platform platform;
  MilestoneHook first("first");
  std::unique_ptr<MilestoneHook> second;
  // The new hook is stored outside the action because it would otherwise be destroyed, and
  // uninstalled, when the action returns.
  first.OnNotify(1, MILESTONE_PHASE_BEFORE,
                 [&](std::span<UINT8>) { second = std::make_unique<MilestoneHook>("second"); });

  LocateHooks(platform)[0]->Notify(1, MILESTONE_PHASE_BEFORE, nullptr, 0);
  ASSERT_EQ(LocateHooks(platform).size(), 2u);
  second.reset();
  EXPECT_EQ(LocateHooks(platform).size(), 1u);
}

TEST(MilestoneHook, RefusesMoreHooksThanItHasEntryPoints) {
  Platform platform;
  std::vector<std::unique_ptr<MilestoneHook>> hooks;
  for (size_t i = 0; i < MilestoneHook::kMaxHooks; ++i) hooks.push_back(std::make_unique<MilestoneHook>());
  EXPECT_THROW(MilestoneHook extra, std::logic_error);
  // Destroying one hook gives its entry points back, so one more can be constructed.
  hooks.pop_back();
  EXPECT_NO_THROW(MilestoneHook again);
}

}  // namespace
}  // namespace emulator
