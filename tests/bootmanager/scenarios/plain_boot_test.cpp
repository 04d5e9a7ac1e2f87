// A plain boot: the DXE core dispatches BootManagerDriver from its volume and
// enters BDS; the main sequence runs its steps in their fixed order and ends
// in the boot loop, which, with nothing to boot, passes until the scenario's
// time limit ends the boot.
//
// The platform is the test platform of the BDS core tests (the emulator's
// core services, DXE dispatcher and variable store): no devices, no stored
// options, no "System" variable.
#include <gtest/gtest.h>

#include <memory>

#include "bootmanager/tables/fv_file_lists.h"
#include "emulator/hooks/milestone_hook.h"
#include "emulator/hooks/performance_recorder.h"
#include "emulator/hooks/status_code_listener.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

// The boot as a tree: a milestone ("M<id>", from its before to its after
// notification) or a measurement (its token, "<module>:" dropped, from start
// to end) holds what happened while it was open; a status code is a leaf.
struct Step {
  std::string label;
  std::vector<std::unique_ptr<Step>> children;
  bool open = true;
};

std::unique_ptr<Step> BootTree(const std::vector<std::string>& log) {
  auto root = std::make_unique<Step>();
  std::vector<Step*> open = {root.get()};
  auto push = [&](std::string label, bool leaf) {
    open.back()->children.push_back(std::make_unique<Step>(Step{std::move(label), {}, !leaf}));
    if (!leaf) open.push_back(open.back()->children.back().get());
  };
  auto pop = [&](const std::string& label) {
    // A close without its open (the DXE phase's end) is a leaf of its own.
    if (open.size() > 1 && open.back()->label == label) {
      open.back()->open = false;
      open.pop_back();
    } else {
      push("end " + label, true);
    }
  };
  for (const std::string& line : log) {
    auto token = [](std::string name) { return name.substr(name.find(':') + 1); };
    if (line.starts_with("measure: start "))
      push(token(line.substr(15)), false);
    else if (line.starts_with("measure: end "))
      pop(token(line.substr(13)));
    else if (line.starts_with("milestone: watch before "))
      push("M" + line.substr(24), false);
    else if (line.starts_with("milestone: watch after "))
      pop("M" + line.substr(23));
    else if (line.starts_with("status-code: "))
      push(line.substr(13), true);
  }
  return root;
}

// A step and the milestones directly inside a measurement: "ConnectDevices{M11}".
std::string Describe(const Step& step) {
  std::string text = step.label;
  if (step.label.starts_with("M")) return text;
  std::string inner;
  for (const auto& child : step.children)
    if (child->label.starts_with("M")) inner += (inner.empty() ? "" : ",") + child->label;
  return step.children.empty() ? text : text + "{" + inner + "}";
}

TEST(PlainBoot, RunsTheMainSequenceInItsOrderAndPassesTheBootLoopUntilTheLimit) {
  bds_test::BdsPlatform platform;
  emulator::PerformanceRecorder recorder;
  emulator::StatusCodeListener status_codes;
  emulator::MilestoneHook watch("watch");
  // The hotkey window of the default "Timeout" takes its 3 seconds first.
  platform.Core().SetLimits({.max_time = 3 * emulator::kTicksPerSecond + 40 * emulator::kTicksPerMillisecond});

  const emulator::BootEnd end = platform.RunDxeAndBds();

  // BDS never returns on its own: the boot ends at the scenario's limit.
  EXPECT_EQ(end.reason, emulator::BootEndReason::Hang);
  EXPECT_EQ(end.details, "virtual time limit reached");

  const auto tree = BootTree(platform.LogOf({"measure", "milestone", "status-code"}));
  ASSERT_EQ(tree->children.size(), 2u);
  EXPECT_EQ(tree->children[0]->label, "end DXE");
  EXPECT_EQ(tree->children[1]->label, "BDS");
  const Step& bds = *tree->children[1];
  ASSERT_EQ(bds.children.size(), 1u);
  const Step& milestone0 = *bds.children[0];
  EXPECT_EQ(milestone0.label, "M0");

  const std::vector<std::string> main_sequence = {
      "MsTaskBdsEntry",
      "type 0x00000001 value 0x03138000 instance 0",
      "DiscoverBmEssentialVariable",
      "InitializeLoadOptions",
      "InitializeHotKey{}",
      "M1",
      "CapsuleFlashUpdate{M5}",
      "DisplayHotKey{M8}",
      "ConnectDrivers{M12}",
      "M15",
      "ConnectDevices{M11}",
      "M15",
      "TpmCheck{M17}",
      "InitializeSecurity{M18}",
      "LegacyInit{M6}",
      "RunDiagnostics{M7}",
      "HotkeyDetect{M9}",
      "M15",  // the recovery step's progress, start and end
      "M15",
      "M15",  // connect progress of the two SATA controllers
      "M15",
      "DisplayDiagnosticSplashScreen{M13}",
      "DisplayDiagnosticSumm{M14}",
  };
  std::vector<std::string> steps;
  for (const auto& step : milestone0.children) steps.push_back(Describe(*step));
  ASSERT_GT(steps.size(), main_sequence.size());
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + main_sequence.size()), main_sequence);

  // Then the loop: BootNext, BootOrder, BootMenu, pass after pass.
  const std::vector<std::string> loop(steps.begin() + main_sequence.size(), steps.end());
  ASSERT_GE(loop.size(), 3 * 10u);
  const std::string pass[] = {"M20", "M21", "M22"};
  for (size_t i = 0; i < loop.size(); ++i) ASSERT_EQ(loop[i], pass[i % 3]) << "step " << i << " of the loop";

  // Every measured step ended, except the BDS phase, which never does.
  std::vector<std::string> unmatched;
  for (const auto& mark : recorder.Unmatched())
    unmatched.push_back((mark.start ? "start " : "end ") + emulator::MeasurementName(mark));
  // A boot attempt of the loop may be cut short by the scenario's limit in the middle of one step.
  if (unmatched.size() == 3 && unmatched[2].starts_with("start UefiBoot:")) unmatched.pop_back();
  EXPECT_EQ(unmatched, (std::vector<std::string>{"end DXE", "start BDS"}));
  for (const auto& mark : recorder.Marks()) {
    const bool phase = mark.token == u"DXE" || mark.token == u"BDS";
    if (phase) {
      EXPECT_EQ(mark.module, std::nullopt);
    } else {
      // The boot attempts of the default options measure their steps under their own modules.
      ASSERT_TRUE(mark.module.has_value());
      EXPECT_TRUE(*mark.module == u"BootManager" || *mark.module == u"UefiBoot" || *mark.module == u"PrepareToBoot")
          << emulator::MeasurementName(mark);
    }
    EXPECT_EQ(mark.timestamp, 0u);
  }

  // The early FvFile lists ran before the consoles, the late one after them.
  std::vector<std::string> order;
  for (const std::string& line : platform.LogOf({"image-start", "milestone"})) {
    if (line == "milestone: watch after 1") order.push_back("consoles");
    if (line.starts_with("image-start: fv-file ")) order.push_back("fv-file");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"fv-file", "fv-file", "fv-file", "fv-file", "fv-file", "fv-file",
                                             "fv-file", "consoles", "fv-file"}));
  EXPECT_EQ(status_codes.Reports().size(), 1u);
}

TEST(PlainBoot, LeavesTheBootManagerVariablesAndTheVendorBehind) {
  bds_test::BdsPlatform platform;
  platform.Core().SetLimits({.max_time = 20 * emulator::kTicksPerMillisecond});

  platform.RunDxeAndBds();

  EXPECT_EQ(platform.GlobalVariable(u"Timeout"), (std::vector<UINT8>{3, 0}));
  EXPECT_EQ(platform.GlobalVariable(u"BootOptionSupport"), (std::vector<UINT8>{0x03, 0x03, 0, 0}));
  EXPECT_TRUE(platform.GlobalVariable(u"PlatformLang").has_value());
  EXPECT_TRUE(platform.GlobalVariable(u"PlatformLangCodes").has_value());
  EXPECT_EQ(std::u16string(platform.SystemTable()->FirmwareVendor), u"Corvane Technologies Ltd.");
  EXPECT_EQ(platform.ConsoleText(), u"Boot Manager\r\n");
}

}  // namespace
