// RunDiagnostics (milestone 7), DisplayDiagnosticSplashScreen (13) and
// DisplayDiagnosticSumm (14): the platform's diagnostics and its two
// diagnostic screens.
#include "console/console_variables.h"
#include "core/bds_main_sequence.h"
#include "core/console_device_tasks.h"
#include "core/security_diagnostic_tasks.h"
#include "devices/device_connection.h"
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_detection.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "protocols/diagnostics.h"

namespace bootmanager {
namespace {

constexpr UINT64 kDiagnosticsPhase = 2;
constexpr UINT64 kDiagnosticSplashTime = 30000000;  // 3 seconds in 100-ns units

// Polled while the splash is shown: keys pressed meanwhile go to the
// hotkeys, or are dropped when hotkeys are off.
void PollKeysWithSplashShown() {
  if (mHotkeysEnabled) {
    HotkeyPoll(mConInEx);
  } else if (mConInEx != nullptr) {
    EFI_KEY_DATA key = {};
    mConInEx->ReadKeyStrokeEx(mConInEx, &key);
  }
}

}  // namespace

EFI_STATUS RunDiagnostics(VOID*, UINT32) {
  ReportProgress(kDiagnosticsPhase, 0, 1, 0);
  VOID* interface = nullptr;
  if (!EFI_ERROR(LocateInterface(&DIAGNOSTICS_PROTOCOL_GUID, &interface))) {
    auto* diagnostics = static_cast<DIAGNOSTICS_PROTOCOL*>(interface);
    UINT64 out = 0;
    if (diagnostics->Start(diagnostics, 0, &out) != EFI_NO_MEDIA) {
      for (;;) {
        UINT64 current = 0;
        UINT64 total = 0;
        const EFI_STATUS status = diagnostics->Step(diagnostics, &current, &total, &out, false);
        if (EFI_ERROR(status) || status == EFI_NOT_FOUND) break;
        ReportProgress(kDiagnosticsPhase, current, total, 0);
      }
      diagnostics->Finish(diagnostics);
      // Like every other poll of the sequence, none while hotkeys are off
      // (an S4 resume without them).
      HotkeyPollWhenEnabled();
    }
  }
  ReportProgress(kDiagnosticsPhase, 1, 1, 0);
  return EFI_SUCCESS;
}

EFI_STATUS DisplayDiagnosticSplashScreen(VOID*, UINT32) {
  if (IsFastBoot() != 0 || mSystemConfiguration.DiagnosticSplash != 1) return EFI_SUCCESS;
  VOID* interface = nullptr;
  EFI_STATUS status = LocateInterface(&DIAGNOSTIC_SPLASH_PROTOCOL_GUID, &interface);
  if (EFI_ERROR(status)) return status;
  RegisterPauseKey();
  ConnectAllHandles();
  static_cast<DIAGNOSTIC_SPLASH_PROTOCOL*>(interface)->Show(static_cast<DIAGNOSTIC_SPLASH_PROTOCOL*>(interface), 0);
  status = PollUntilTimeout(kDiagnosticSplashTime, PollKeysWithSplashShown);
  if (EFI_ERROR(status)) return status;
  // Located again: the devices connected meanwhile may have replaced it.
  if (!EFI_ERROR(LocateInterface(&DIAGNOSTIC_SPLASH_PROTOCOL_GUID, &interface)))
    static_cast<DIAGNOSTIC_SPLASH_PROTOCOL*>(interface)->Hide(static_cast<DIAGNOSTIC_SPLASH_PROTOCOL*>(interface));
  HotkeyPollAndLaunchWhenEnabled();
  return EFI_SUCCESS;
}

EFI_STATUS DisplayDiagnosticSumm(VOID*, UINT32) {
  if (IsFastBoot() != 0 || mSystemConfiguration.DiagnosticSummary == 0) return EFI_SUCCESS;
  VOID* interface = nullptr;
  if (EFI_ERROR(LocateInterface(&DIAGNOSTIC_SUMMARY_PROTOCOL_GUID, &interface))) return EFI_SUCCESS;
  ConnectAllHandles();
  static_cast<DIAGNOSTIC_SUMMARY_PROTOCOL*>(interface)->Display(static_cast<DIAGNOSTIC_SUMMARY_PROTOCOL*>(interface));
  return EFI_SUCCESS;
}

}  // namespace bootmanager
