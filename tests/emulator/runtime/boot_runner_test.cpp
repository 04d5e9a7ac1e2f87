/*
 * Runs short boot callbacks in processes of their own and checks the results that come back. A
 * boot works on a session: it changes the variable store, adds outputs and finishes by calling End
 * with a reason. The runner turns every other way of stopping, such as a crash, a return or a
 * hang, into an ending of its own. The store left by one boot, without its volatile variables,
 * starts the next, and earlier results can be read through the session.
 */
#include "emulator/runtime/boot_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace emulator {
namespace {

// The non-volatile bit is what carries a variable into the next boot; kBsRt differs in lacking
// just that.
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
const std::vector<UINT8> kValue = {1, 0};

// Stands for a driver global: it has its load value at the start of every
// boot only if each boot runs in a fresh copy of the process.
int mBootsSeen = 0;

BootRunSettings Boots(UINT32 count) {
  BootRunSettings settings;
  settings.boots = count;
  // Ten seconds is far more than these boots need, so a slow host does not turn a good boot into a
  // timeout.
  settings.boot_timeout = std::chrono::milliseconds(10000);
  return settings;
}

TEST(BootRunner, ResetSystemEndsTheBoot) {
  std::vector<BootResult> results = RunBoots(VariableStore(), Boots(1), [](BootSession& session) {
    RuntimeServicesSettings settings;
    // End does not return, so the reset never comes back to its caller, just as on real hardware.
    settings.reset = [&](const ResetRequest& r) { session.End(EndingForReset(r)); };
    RuntimeServices rt(session.Store(), settings);
    rt.Table()->SetVariable(u"BootNext", &EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, 2, kValue.data());
    CHAR16 reason[] = u"capsule";
    // The size is in bytes and includes the terminator: 8 characters of 2 bytes are 16. The
    // terminator is not part of the recorded details.
    rt.Table()->ResetSystem(EfiResetWarm, EFI_SUCCESS, sizeof reason, reason);
    session.SetOutput("after reset", "ResetSystem returned");
  });
  ASSERT_EQ(results.size(), 1u);
  const BootResult& r = results[0];
  EXPECT_EQ(r.ending.reason, BootEndReason::Reset);
  EXPECT_EQ(r.ending.reset_type, EfiResetWarm);
  EXPECT_EQ(r.ending.status, EFI_SUCCESS);
  EXPECT_EQ(r.ending.details, "capsule");
  EXPECT_NE(r.store.Find(u"BootNext", EFI_GLOBAL_VARIABLE_GUID), nullptr);
  EXPECT_EQ(r.counters.writes, 1u);
  // The output set after ResetSystem is absent, which proves that control did not return.
  EXPECT_EQ(r.outputs.count("after reset"), 0u);
}

TEST(BootRunner, NextBootKeepsNonVolatileVariablesAndDropsVolatileOnes) {
  // The limits differ from a default store's on purpose or not, but they must reach the second
  // boot: 0x800 comes back there as "2048".
  VariableStore initial({.max_variable_size = 0x400, .non_volatile_size = 0x800, .volatile_size = 0x800});
  ASSERT_EQ(initial.Set(u"Setup", EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, kValue), EFI_SUCCESS);
  std::vector<BootResult> results = RunBoots(initial, Boots(2), [](BootSession& session) {
    // The increment happens in the boot's process, so both boots see 1 and the test's own copy
    // stays 0.
    ++mBootsSeen;
    VariableStore& store = session.Store();
    std::string seen = "globals " + std::to_string(mBootsSeen) + ";";
    for (const Variable* v : store.List()) seen += " " + std::string(v->name.begin(), v->name.end());
    session.SetOutput("seen", seen);
    // The producer runs when the boot ends, not here, so what it captures by reference has to be
    // alive at End.
    session.AddOutputProducer("limit", [&] {
      std::string text = std::to_string(store.Limits().non_volatile_size);
      return std::vector<UINT8>(text.begin(), text.end());
    });
    if (session.Index() == 0) {
      store.Set(u"Kept", EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, kValue);
      store.Set(u"Dropped", EFI_GLOBAL_VARIABLE_GUID, kBsRt, kValue);
    } else {
      session.AppendOutput("seen", " | previous ended " + std::string(BootEndReasonName(
                                                              session.PreviousBoots()[0].ending.reason)));
    }
    session.End({.reason = BootEndReason::HandedOver, .details = "OsLoader", .status = EFI_SUCCESS});
  });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].index, 0u);
  EXPECT_EQ(results[0].ending.reason, BootEndReason::HandedOver);
  EXPECT_EQ(results[0].ending.details, "OsLoader");
  // The list was taken before this boot set its own variables, so Kept and Dropped are not in it.
  EXPECT_EQ(results[0].OutputText("seen"), "globals 1; Setup");
  EXPECT_NE(results[0].store.Find(u"Dropped", EFI_GLOBAL_VARIABLE_GUID), nullptr);  // as the boot left it
  EXPECT_EQ(results[1].index, 1u);
  // Dropped is gone because it was volatile, Setup and Kept remain, and the text after the bar
  // comes from the first boot's result.
  EXPECT_EQ(results[1].OutputText("seen"), "globals 1; Setup Kept | previous ended handed-over");
  EXPECT_EQ(results[1].OutputText("limit"), "2048");
  EXPECT_EQ(mBootsSeen, 0);  // the runner's own process ran no boot
}

TEST(BootRunner, CrashedBootIsAResultAndKeepsWhatItWrote) {
  std::vector<BootResult> results = RunBoots(VariableStore(), Boots(2), [](BootSession& session) {
    if (session.Index() == 0) {
      session.Store().Set(u"BeforeCrash", EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, kValue);
      session.AppendOutput("log", "about to fail\n");
      session.AddOutputProducer("screen", [] { return std::vector<UINT8>{'x'}; });
      // The abort skips End, so the variable and log text can survive only if they reach the
      // runner without the boot's cooperation.
      std::abort();
    }
    session.SetOutput("log", session.Store().Find(u"BeforeCrash", EFI_GLOBAL_VARIABLE_GUID) ? "found" : "lost");
    session.End({.reason = BootEndReason::Limit, .details = "one boot is enough", .status = EFI_SUCCESS});
  });
  // A crash does not stop the run: the second boot still starts, from the store the crashed one
  // left.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].ending.reason, BootEndReason::Crashed);
  EXPECT_EQ(results[0].signal, SIGABRT);
  EXPECT_EQ(results[0].OutputText("log"), "about to fail\n");
  EXPECT_EQ(results[0].outputs.count("screen"), 0u);  // producers run only when a boot ends itself
  EXPECT_NE(results[0].store.Find(u"BeforeCrash", EFI_GLOBAL_VARIABLE_GUID), nullptr);
  EXPECT_EQ(results[1].ending.reason, BootEndReason::Limit);
  EXPECT_EQ(results[1].OutputText("log"), "found");
}

TEST(BootRunner, BootsThatNeverEndProperlyAreReported) {
  struct Case {
    const char* what;
    BootCallback boot;
    BootEndReason expected;
  };
  // A plain exit counts as a crash even though no signal is involved, because the boot did not end
  // through the session.
  const Case kCases[] = {
      {"callback returns", [](BootSession&) {}, BootEndReason::Returned},
      {"callback throws", [](BootSession&) { throw std::runtime_error("bad board"); }, BootEndReason::Crashed},
      {"process exits", [](BootSession&) { _exit(3); }, BootEndReason::Crashed},
      {"boot hangs", [](BootSession&) { while (true) pause(); }, BootEndReason::TimedOut},
  };
  for (const Case& c : kCases) {
    BootRunSettings settings = Boots(1);
    // The hanging case waits out this whole limit, so it is cut from 10 s to 300 ms to keep the
    // test quick.
    settings.boot_timeout = std::chrono::milliseconds(300);
    std::vector<BootResult> results = RunBoots(VariableStore(), settings, c.boot);
    ASSERT_EQ(results.size(), 1u) << c.what;
    EXPECT_EQ(results[0].ending.reason, c.expected) << c.what << ": " << results[0].ending.details;
  }
}

}  // namespace
}  // namespace emulator
