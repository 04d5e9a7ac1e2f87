// How one emulated boot ends.
//
// A boot ends when an image hands the machine over (ExitBootServices), on
// ResetSystem, when the watchdog expires, or at a scenario limit (virtual
// time, service calls, image starts). Whoever runs the boot installs a handler
// with SetBootEndHandler; EndBoot calls it and never returns. The per-boot
// runner's handler reports the result and leaves the process. In-process
// tests use RunBoot, which brings control back with setjmp/longjmp.
//
// About longjmp: the frames it skips are the booting code's and the
// emulator's own service frames. Neither holds objects that need destroying
// when the boot ends: the emulator keeps its in-flight state in the platform
// (temporaries come from the platform's scratch memory, released with the
// platform), and the drivers' pool buffers are pool allocations of the
// platform. The platform stays readable after the boot ended.
#pragma once

#include <functional>
#include <string>

#include "uefi/base_types.h"
#include "uefi/runtime_services.h"

namespace emulator {

enum class BootEndReason {
  Returned,       // RunBoot's function returned without ending the boot
  HandedOver,     // ExitBootServices succeeded
  Reset,          // ResetSystem
  WatchdogReset,  // the watchdog timer expired
  Hang,           // a scenario limit: virtual time or service calls ran out
  Limit,          // a scenario limit: too many image starts (boot attempts)
  Crashed,        // the boot's process died, or sent a report that does not parse
  TimedOut,       // the boot's process sent no end within the runner's wall-clock safety timeout
};

const char* BootEndReasonName(BootEndReason reason);

struct BootEnd {
  BootEndReason reason = BootEndReason::Returned;
  std::string details;
  UINT64 time = 0;                           // virtual ticks; EndBoot fills it in
  EFI_RESET_TYPE reset_type = EfiResetCold;  // Reset only
  EFI_STATUS status = EFI_SUCCESS;           // Reset: ResetStatus; WatchdogReset: the watchdog code
  std::string image;                         // HandedOver: name of the image that called ExitBootServices
};

// Called by EndBoot; must not return (the runner leaves the process, RunBoot jumps back).
using BootEndHandler = std::function<void(const BootEnd&)>;
// Installs `handler` and returns the one it replaces.
BootEndHandler SetBootEndHandler(BootEndHandler handler);

// Logs the end in the current platform's boot log (with a summary of the live
// allocations), records it as the platform's LastBootEnd(), and hands it to the
// installed handler. Without a handler the process aborts with the reason.
// Taken by value and moved from, so that the caller's frame, which RunBoot
// skips, is left holding no heap memory: pass a temporary or std::move.
[[noreturn]] void EndBoot(BootEnd end);

// The ResetSystem of the runtime services ends the boot through this.
[[noreturn]] void EndBootByReset(EFI_RESET_TYPE type, EFI_STATUS status, std::string details);

// Runs `boot` and returns how the boot ended; Returned when `boot` returns.
BootEnd RunBoot(const std::function<void()>& boot);

}  // namespace emulator
