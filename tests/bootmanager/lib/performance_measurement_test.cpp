/*
 * Checks that performance marks reach an installed measurement protocol with their token, module,
 * handle and timestamp unchanged. A recorder stands in for the protocol and stores each mark in
 * order, so the tests can look at the sequence afterwards. Marks made before the protocol exists
 * are dropped, and later ones are delivered once it appears. The last test checks that a measured
 * step runs between its two marks.
 */
#include "lib/performance_measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/performance_measurement.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

struct Mark {
  bool start;
  EFI_HANDLE handle;
  std::u16string token;
  std::u16string module;  // "(null)" for no module
  UINT64 timestamp;
};

struct Recorder {
  static EFI_STATUS EFIAPI Start(PERFORMANCE_MEASUREMENT_PROTOCOL* This, EFI_HANDLE handle,
                                 const CHAR16* token, const CHAR16* module, UINT64 timestamp) {
    return Note(This, true, handle, token, module, timestamp);
  }
  static EFI_STATUS EFIAPI End(PERFORMANCE_MEASUREMENT_PROTOCOL* This, EFI_HANDLE handle, const CHAR16* token,
                               const CHAR16* module, UINT64 timestamp) {
    return Note(This, false, handle, token, module, timestamp);
  }
  static EFI_STATUS Note(PERFORMANCE_MEASUREMENT_PROTOCOL* This, bool start, EFI_HANDLE handle,
                         const CHAR16* token, const CHAR16* module, UINT64 timestamp) {
    // The protocol pointer is also the recorder's address, as the protocol is its first member.
    auto* self = reinterpret_cast<Recorder*>(This);
    // Token and module are copied into strings of their own. A string cannot be built from a null
    // pointer, so a missing module is stored as a fixed text.
    self->marks.push_back({start, handle, token, module != nullptr ? module : u"(null)", timestamp});
    return EFI_DEVICE_ERROR;  // ignored by the caller
  }

  PERFORMANCE_MEASUREMENT_PROTOCOL protocol{Start, End};  // first, so that This is the recorder
  std::vector<Mark> marks;
};

TEST(Measurement, MarksReachARecorderFromWhenItAppears) {
  test_support::TestPlatform platform;
  StartMeasurement(nullptr, u"ConnectDevices", kBootManagerModule, 0);  // no recorder yet: nothing happens
  Recorder recorder;
  platform.InstallProtocol(PERFORMANCE_MEASUREMENT_PROTOCOL_GUID, &recorder.protocol);
  // The start of this pair came before the recorder was installed, so only the end is recorded.
  // The earlier call without a protocol must not stop later lookups.
  EndMeasurement(nullptr, u"ConnectDevices", kBootManagerModule, 0);
  EndMeasurement(nullptr, u"DXE", nullptr, 0);
  StartMeasurement(nullptr, u"BDS", nullptr, 0);

  ASSERT_EQ(recorder.marks.size(), 3u) << "an end without its start reaches it as well";
  EXPECT_FALSE(recorder.marks[0].start);
  EXPECT_EQ(recorder.marks[0].token, u"ConnectDevices");
  EXPECT_EQ(recorder.marks[0].module, u"BootManager");
  EXPECT_EQ(recorder.marks[1].token, u"DXE");
  EXPECT_EQ(recorder.marks[1].module, u"(null)");
  EXPECT_TRUE(recorder.marks[2].start);
  EXPECT_EQ(recorder.marks[2].token, u"BDS");
  for (const Mark& mark : recorder.marks) {
    EXPECT_EQ(mark.handle, nullptr);
    EXPECT_EQ(mark.timestamp, 0u);
  }
}

// The step below captures nothing, so it reaches the recorder and reports its count through these
// two globals.
Recorder* gStepRecorder = nullptr;
size_t gMarksBeforeStep = 0;

TEST(Measurement, MeasureStepRunsTheStepBetweenItsStartAndEndMarks) {
  test_support::TestPlatform platform;
  Recorder recorder;
  platform.InstallProtocol(PERFORMANCE_MEASUREMENT_PROTOCOL_GUID, &recorder.protocol);
  gStepRecorder = &recorder;
  // A value the step cannot produce here, so a step that never ran is not taken for one that ran
  // after a single mark.
  gMarksBeforeStep = 99;
  MeasureStep(u"SaveS3Data", u"PrepareToBoot", [] { gMarksBeforeStep = gStepRecorder->marks.size(); });

  EXPECT_EQ(gMarksBeforeStep, 1u) << "the step runs after the start mark and before the end mark";
  ASSERT_EQ(recorder.marks.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Mark 0 must be the start and mark 1 the end.
    EXPECT_EQ(recorder.marks[i].start, i == 0);
    EXPECT_EQ(recorder.marks[i].token, u"SaveS3Data");
    EXPECT_EQ(recorder.marks[i].module, u"PrepareToBoot");
    EXPECT_EQ(recorder.marks[i].handle, nullptr);
    EXPECT_EQ(recorder.marks[i].timestamp, 0u);
  }
}

}  // namespace
}  // namespace bootmanager
