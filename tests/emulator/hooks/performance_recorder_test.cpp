/*
 * Sends start and end measurements through the located protocol and checks the marks the recorder
 * keeps. Each mark carries its token, optional module and the platform clock's time on arrival,
 * and a line goes to the platform log. Pairing is worked out from the kept marks, matching token
 * and module together, and whatever has no partner is reported as unmatched.
 */
#include "emulator/hooks/performance_recorder.h"

#include <gtest/gtest.h>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// The status is ignored because the result tells enough: the pointer is null when no recorder is
// installed, which the last test relies on.
PERFORMANCE_MEASUREMENT_PROTOCOL* Locate(Platform& platform) {
  VOID* recorder = nullptr;
  platform.BootServices()->LocateProtocol(&PERFORMANCE_MEASUREMENT_PROTOCOL_GUID, nullptr, &recorder);
  return static_cast<PERFORMANCE_MEASUREMENT_PROTOCOL*>(recorder);
}

TEST(PerformanceRecorder, KeepsEveryMarkWithItsModuleAndArrivalTime) {
  Platform platform;
  PerformanceRecorder recorder;
  PERFORMANCE_MEASUREMENT_PROTOCOL* p = Locate(platform);
  ASSERT_NE(p, nullptr);

  p->EndMeasurement(p, nullptr, u"DXE", nullptr, 0);
  // The clock is moved by hand, so the difference between the two marks is exactly 5 ms whatever
  // the host's speed.
  platform.Clock().Advance(5 * kTicksPerMillisecond);
  p->StartMeasurement(p, nullptr, u"ConnectDevices", u"BootManager", 0);

  ASSERT_EQ(recorder.Marks().size(), 2u);
  const MeasurementMark& end = recorder.Marks()[0];
  EXPECT_FALSE(end.start);
  EXPECT_EQ(end.token, u"DXE");
  // A null module is kept as an absent value, and the log line then has the bare token with no
  // colon.
  EXPECT_FALSE(end.module.has_value());
  const MeasurementMark& start = recorder.Marks()[1];
  EXPECT_TRUE(start.start);
  EXPECT_EQ(start.module, u"BootManager");
  EXPECT_EQ(start.time - end.time, 5 * kTicksPerMillisecond);
  std::vector<std::string> log;
  for (const auto& entry : platform.Log().OfKind("measure")) log.push_back(entry.text);
  EXPECT_EQ(log, (std::vector<std::string>{"end DXE", "start BootManager:ConnectDevices"}));
}

TEST(PerformanceRecorder, PairsEachEndWithTheLatestOpenStartOfTheSameMeasurement) {
  Platform platform;
  PerformanceRecorder recorder;
  PERFORMANCE_MEASUREMENT_PROTOCOL* p = Locate(platform);
  p->EndMeasurement(p, nullptr, u"DXE", nullptr, 0);    // no start: unmatched
  p->StartMeasurement(p, nullptr, u"BDS", nullptr, 0);  // never ended: unmatched
  p->StartMeasurement(p, nullptr, u"Step", u"BootManager", 0);
  p->StartMeasurement(p, nullptr, u"Step", u"BootManager", 0);  // nested, same token
  // This end takes the inner Step start and the next end takes the outer one, so all four Step
  // marks drop out of the unmatched list.
  p->EndMeasurement(p, nullptr, u"Step", u"BootManager", 0);
  p->EndMeasurement(p, nullptr, u"Step", u"BootManager", 0);
  p->StartMeasurement(p, nullptr, u"Other", u"BootManager", 0);
  p->EndMeasurement(p, nullptr, u"Other", u"AnotherModule", 0);  // another module: no pair

  std::vector<std::string> unmatched;
  for (const auto& mark : recorder.Unmatched())
    unmatched.push_back((mark.start ? "start " : "end ") + MeasurementName(mark));
  // Leftovers are listed in arrival order, starts and ends mixed.
  EXPECT_EQ(unmatched, (std::vector<std::string>{"end DXE", "start BDS", "start BootManager:Other",
                                                 "end AnotherModule:Other"}));
}

TEST(PerformanceRecorder, IsGoneWhenDestroyed) {
  Platform platform;
  { PerformanceRecorder recorder; }
  // The recorder's scope has closed while the platform lives on, so the protocol must have been
  // uninstalled by its destructor.
  EXPECT_EQ(Locate(platform), nullptr);
}

}  // namespace
}  // namespace emulator
