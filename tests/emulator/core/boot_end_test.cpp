/*
 * Runs small programs inside RunBoot and checks how the boot ends: by ExitBootServices, a reset,
 * the watchdog, a limit, or a plain return. RunBoot gives back a BootEnd with the reason, the time
 * and the details of that end, so a loop without an exit can serve as a test body. The tests drive
 * a Platform through its service tables, then read the log, memory, image and counter records,
 * which stay readable after the boot is over.
 */
#include "emulator/core/boot_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/core/program_image.h"

namespace emulator {
namespace {

// Event notify functions are plain function pointers, so the count lives at file scope; a test has
// to zero it before it creates its events.
int exit_boot_notifications = 0;
VOID EFIAPI CountExitBoot(EFI_EVENT, VOID*) { ++exit_boot_notifications; }

// An OS loader as a real one is written: map, (mistakenly) allocate, retry.
EFI_STATUS EFIAPI OsLoader(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  static UINT8 map[64 * 1024];
  UINTN size = sizeof(map), key = 0, descriptor_size = 0;
  UINT32 version = 0;
  bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map), &key, &descriptor_size, &version);
  VOID* late = nullptr;
  bs->AllocatePool(EfiLoaderData, 64, &late);  // changes the map: the key is stale now
  // The stale key must be refused. Any other result makes the loader return, and the boot would
  // then end as Returned instead of HandedOver.
  if (bs->ExitBootServices(image, key) != EFI_INVALID_PARAMETER) return EFI_ABORTED;
  // GetMemoryMap wrote the length of the first map into `size`. Without this reset the second call
  // would offer only that much room, though the new allocation may have added a descriptor.
  size = sizeof(map);
  bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map), &key, &descriptor_size, &version);
  bs->ExitBootServices(image, key);
  return EFI_ABORTED;  // not reached
}

class BootEndTest : public ::testing::Test {
 protected:
  Platform platform;
  // Initialised from `platform`, so it has to stay declared after it.
  EFI_BOOT_SERVICES* bs = platform.BootServices();
};

TEST_F(BootEndTest, ExitBootServicesHandsOverAfterSignallingItsGroup) {
  exit_boot_notifications = 0;
  EFI_EVENT by_type = nullptr, by_group = nullptr;
  // One event joins through its type and the other through the event group, so the count shows
  // that both ways are signalled.
  bs->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, CountExitBoot, nullptr, &by_type);
  bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountExitBoot, nullptr,
                    &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, &by_group);
  platform.Images().RegisterProgram("OsLoader", OsLoader);
  auto bytes = ImageFileBytes("OsLoader");

  BootEnd end = RunBoot([&] {
    EFI_HANDLE image = nullptr;
    bs->LoadImage(true, platform.CoreImageHandle(), nullptr, bytes.data(), bytes.size(), &image);
    bs->StartImage(image, nullptr, nullptr);
  });
  EXPECT_EQ(end.reason, BootEndReason::HandedOver);
  EXPECT_EQ(end.image, "OsLoader");
  // ExitBootServices is called twice but the count is 2, one per event: the attempt with the stale
  // key signals nothing.
  EXPECT_EQ(exit_boot_notifications, 2);
  // The platform keeps the end as well, for code that doesn't hold RunBoot's result.
  ASSERT_TRUE(platform.LastBootEnd().has_value());
  EXPECT_EQ(platform.LastBootEnd()->reason, BootEndReason::HandedOver);
  std::vector<std::string> kinds;
  for (const auto& entry : platform.Log().Entries()) kinds.push_back(entry.kind);
  auto count = [&](const char* kind) { return std::count(kinds.begin(), kinds.end(), kind); };
  EXPECT_EQ(count("image-start"), 1);
  EXPECT_EQ(count("exit-boot-services"), 2);  // the refused attempt and the one that worked
  EXPECT_EQ(count("boot-end"), 1);
  EXPECT_EQ(kinds.back(), "memory");  // the end-of-boot allocation summary
  // The pool the loader took is still live: the leak report shows it.
  ASSERT_EQ(platform.Memory().LiveAllocations().size(), 1u);
  EXPECT_EQ(platform.Memory().LiveAllocations()[0].type, EfiLoaderData);
}

TEST(BootEnd, OtherEndsOfABoot) {
  struct Case {
    const char* what;
    std::function<void(Platform&)> boot;
    BootEndReason reason;
    UINT64 time;  // virtual ticks at the end; 0 when not checked
  };
  const Case cases[] = {
      {"the watchdog expires",
       [](Platform& p) {
         // Arming comes first and costs one service call, so the deadline is that call plus 5
         // seconds. The one-second stalls need not land on it: the boot ends at the deadline
         // itself, not at the end of the stall that crosses it.
         p.BootServices()->SetWatchdogTimer(5, 0x1234, 0, nullptr);
         for (;;) p.BootServices()->Stall(1'000'000);
       },
       BootEndReason::WatchdogReset, 5 * kTicksPerSecond + kServiceCallTicks},  // armed after its own call
      {"the virtual time limit",
       [](Platform& p) {
         p.SetLimits({.max_time = 20 * kTicksPerSecond});
         for (;;) p.BootServices()->Stall(100'000);
       },
       BootEndReason::Hang, 20 * kTicksPerSecond},
      {"a reset through the runtime services",
       [](Platform& p) {
         p.SystemTable()->RuntimeServices->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
       },
       BootEndReason::Reset, 0},
      {"the service-call limit",
       [](Platform& p) {
         // The time limit is raised to the largest UINT64 so that the call limit is the one
         // reached. The expected time shows that calls move the clock on their own: 1000 calls
         // take 1000 * kServiceCallTicks without a Stall.
         p.SetLimits({.max_time = ~UINT64{0}, .max_service_calls = 1000});
         UINT64 count;
         for (;;) p.BootServices()->GetNextMonotonicCount(&count);
       },
       BootEndReason::Hang, 1000 * kServiceCallTicks},
      {"the function returns", [](Platform&) {}, BootEndReason::Returned, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built and destroyed within one pass of the loop, because a second Platform can't exist
    // beside a living one.
    Platform platform;
    BootEnd end = RunBoot([&] { c.boot(platform); });
    EXPECT_EQ(end.reason, c.reason);
    if (c.time != 0) EXPECT_EQ(end.time, c.time);
    if (c.reason == BootEndReason::WatchdogReset) EXPECT_EQ(end.status, 0x1234u);
    if (c.reason == BootEndReason::Reset) EXPECT_EQ(end.reset_type, EfiResetWarm);
  }
}

TEST_F(BootEndTest, ImageStartsAreLimited) {
  platform.SetLimits({.max_image_starts = 3});
  platform.Images().RegisterProgram("Returns", [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_NOT_FOUND; });
  auto bytes = ImageFileBytes("Returns");
  BootEnd end = RunBoot([&] {
    for (;;) {
      EFI_HANDLE image = nullptr;
      bs->LoadImage(true, platform.CoreImageHandle(), nullptr, bytes.data(), bytes.size(), &image);
      bs->StartImage(image, nullptr, nullptr);
    }
  });
  EXPECT_EQ(end.reason, BootEndReason::Limit);
  // The loop ignores what StartImage returns, so only the limit can stop it; three starts are on
  // record when it does.
  EXPECT_EQ(platform.Images().Starts().size(), 3u);
}

TEST_F(BootEndTest, OnlyOnePlatformAtATime) {
  EXPECT_THROW(Platform second, std::logic_error);
  // The failed construction must leave the first platform as the current one.
  EXPECT_EQ(&Platform::Current(), &platform);
}

TEST_F(BootEndTest, ServiceCallsAreCounted) {
  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &buffer);
  bs->FreePool(buffer);
  bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &buffer);
  bs->FreePool(buffer);
  EXPECT_EQ(platform.Counters().Get("LocateHandleBuffer"), 2u);
  EXPECT_EQ(platform.Counters().Get("FreePool"), 2u);
  // AllocatedBytes is a running total that FreePool does not lower. With 3 handles of 8 bytes, the
  // two lookups would give 2 * 3 * 8 = 48.
  EXPECT_EQ(platform.Counters().Get("AllocatedBytes"), 2 * count * sizeof(EFI_HANDLE));
  UINT64 first = 0, second = 0;
  bs->GetNextMonotonicCount(&first);
  bs->GetNextMonotonicCount(&second);
  EXPECT_EQ(second, first + 1);
}

}  // namespace
}  // namespace emulator
