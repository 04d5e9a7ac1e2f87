#include "emulator/core/boot_end.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

BootEndHandler& InstalledHandler() {
  static BootEndHandler handler;
  return handler;
}

// RunBoot's landing point and the end that travels to it. Static because the
// frames between EndBoot and RunBoot are skipped.
std::jmp_buf* run_boot_landing = nullptr;
BootEnd run_boot_result;
// The end being delivered; static for the same reason. Always constructed
// afresh: a move assignment would hand the old strings back to the caller's
// object, whose frame is about to be skipped.
std::optional<BootEnd> ending;

}  // namespace

const char* BootEndReasonName(BootEndReason reason) {
  switch (reason) {
    case BootEndReason::Returned:
      return "returned";
    case BootEndReason::HandedOver:
      return "handed-over";
    case BootEndReason::Reset:
      return "reset";
    case BootEndReason::WatchdogReset:
      return "watchdog-reset";
    case BootEndReason::Hang:
      return "hang";
    case BootEndReason::Limit:
      return "limit";
    case BootEndReason::Crashed:
      return "crashed";
    case BootEndReason::TimedOut:
      return "timed-out";
  }
  return "unknown";
}

BootEndHandler SetBootEndHandler(BootEndHandler handler) {
  return std::exchange(InstalledHandler(), std::move(handler));
}

void EndBoot(BootEnd end) {
  ending.reset();
  ending.emplace(std::move(end));
  if (Platform* platform = Platform::CurrentOrNull()) {
    ending->time = platform->Clock().Now();
    platform->RecordBootEnd(*ending);
  }
  if (InstalledHandler()) InstalledHandler()(*ending);
  std::fprintf(stderr, "emulator: boot ended (%s: %s) with no boot-end handler\n",
               BootEndReasonName(ending->reason), ending->details.c_str());
  std::abort();
}

void EndBootByReset(EFI_RESET_TYPE type, EFI_STATUS status, std::string details) {
  EndBoot(
      {.reason = BootEndReason::Reset, .details = std::move(details), .reset_type = type, .status = status});
}

BootEnd RunBoot(const std::function<void()>& boot) {
  std::jmp_buf landing;
  std::jmp_buf* outer_landing = run_boot_landing;
  BootEndHandler outer = SetBootEndHandler([](const BootEnd& end) {
    run_boot_result = end;
    std::longjmp(*run_boot_landing, 1);
  });
  run_boot_landing = &landing;
  BootEnd result;
  if (setjmp(landing) == 0) {
    boot();
    if (Platform* platform = Platform::CurrentOrNull()) result.time = platform->Clock().Now();
  } else {
    result = std::move(run_boot_result);
  }
  run_boot_landing = outer_landing;
  SetBootEndHandler(std::move(outer));
  return result;
}

}  // namespace emulator
