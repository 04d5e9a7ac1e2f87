// The platform's scriptable diagnostic services: the diagnostic splash
// screen, the diagnostic summary screen and the diagnostics runner. Each is
// installed on a handle of its own by its Install; every call is recorded as
// a line of the shared call list, in order, e.g. "Show(0)", "Step 1/3".
//
//   emulator::DiagnosticServices diagnostics;
//   diagnostics.SetSteps(3);                 // Start, then 3 steps, then EFI_NOT_FOUND
//   diagnostics.InstallRunner();
#pragma once

#include <string>
#include <vector>

#include "protocols/diagnostics.h"

namespace emulator {

class DiagnosticServices {
 public:
  DiagnosticServices();
  DiagnosticServices(const DiagnosticServices&) = delete;
  DiagnosticServices& operator=(const DiagnosticServices&) = delete;

  EFI_STATUS InstallSplash();
  EFI_STATUS InstallSummary();
  EFI_STATUS InstallRunner();

  // Start answers `status` (EFI_NO_MEDIA: nothing to run).
  void SetStartStatus(EFI_STATUS status) { start_status_ = status; }
  // Step answers success with Current 1..count and Total count, then EFI_NOT_FOUND.
  void SetSteps(UINT64 count) { steps_ = count; }

  const std::vector<std::string>& Calls() const { return calls_; }
  // The virtual times of Show and Hide, in ticks; 0 while not called.
  UINT64 ShownAt() const { return shown_at_; }
  UINT64 HiddenAt() const { return hidden_at_; }

 private:
  template <typename Protocol>
  struct Record {
    Protocol protocol;
    DiagnosticServices* owner;
  };
  template <typename Protocol>
  static DiagnosticServices* Owner(Protocol* This) {
    return This == nullptr ? nullptr : reinterpret_cast<Record<Protocol>*>(This)->owner;
  }
  static EFI_STATUS Install(const EFI_GUID& guid, VOID* interface);

  static EFI_STATUS EFIAPI Show(DIAGNOSTIC_SPLASH_PROTOCOL* This, UINTN Mode) noexcept;
  static EFI_STATUS EFIAPI Hide(DIAGNOSTIC_SPLASH_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Display(DIAGNOSTIC_SUMMARY_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Start(DIAGNOSTICS_PROTOCOL* This, UINTN Flags, UINT64* Out) noexcept;
  static EFI_STATUS EFIAPI Step(DIAGNOSTICS_PROTOCOL* This, UINT64* Current, UINT64* Total, UINT64* Out,
                                BOOLEAN Interactive) noexcept;
  static EFI_STATUS EFIAPI Finish(DIAGNOSTICS_PROTOCOL* This) noexcept;
  template <typename Text>
  void Note(Text text) noexcept;

  Record<DIAGNOSTIC_SPLASH_PROTOCOL> splash_{};
  Record<DIAGNOSTIC_SUMMARY_PROTOCOL> summary_{};
  Record<DIAGNOSTICS_PROTOCOL> runner_{};
  EFI_STATUS start_status_ = EFI_SUCCESS;
  UINT64 steps_ = 0;
  UINT64 steps_taken_ = 0;
  UINT64 shown_at_ = 0;
  UINT64 hidden_at_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace emulator
