// The multi-boot runner: a scenario's boots, each in its own process.
//
//   parent: store S0 ──fork──▶ child: boot 0 on a copy of S0 ──report──▶ result 0
//           store S1 = store of result 0 without volatile variables
//           store S1 ──fork──▶ child: boot 1 ...                          result 1
//
// A fresh child per boot is what a reset is to the drivers: every driver
// global starts at its load value. For that the parent must never run driver
// code itself. What runs inside a boot is the callback's business; the
// runner only needs the boot to end through BootSession::End.
//
// The runner never hangs: a child that dies is a crashed boot, and one that
// has not ended within the wall-clock timeout is killed and reported as
// timed out.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "emulator/runtime/boot_result.h"
#include "emulator/runtime/boot_session.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {

// Runs one boot in the child process. It ends the boot with session.End;
// returning counts as BootEndReason::Returned, an exception as a crash.
using BootCallback = std::function<void(BootSession& session)>;

struct BootRunSettings {
  UINT32 boots = 1;
  // Real time one boot may take before it is killed.
  std::chrono::milliseconds boot_timeout{30000};
};

// Runs settings.boots boots and returns one result per boot, in order. Each
// boot is a fork of the caller, so call it from a single-threaded process. The
// first boot starts with the non-volatile variables and limits of `initial`,
// each later one with those its predecessor left.
std::vector<BootResult> RunBoots(const VariableStore& initial, const BootRunSettings& settings,
                                 const BootCallback& boot);

}  // namespace emulator
