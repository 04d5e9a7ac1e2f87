/*
 * Provides three scriptable diagnostic protocols that share one object and one call list. Each
 * protocol sits at the start of a Record with a pointer to the object, which is how the static
 * entries find their state. The Install methods publish pointers into these records, so the object
 * must outlive any use of the protocols. The runner is a small state machine: Start rewinds the
 * step counter, and Step advances it until the scripted count is reached.
 */
#include "emulator/hooks/diagnostic_services.h"

#include "emulator/core/platform.h"

namespace emulator {

DiagnosticServices::DiagnosticServices() {
  splash_.protocol = {Show, Hide};
  splash_.owner = this;
  // Only Display is provided; the first two members of this protocol stay null.
  summary_.protocol = {nullptr, nullptr, Display};
  summary_.owner = this;
  runner_.protocol = {Start, Step, Finish};
  runner_.owner = this;
}

// Starting from a null handle makes the boot services create a new one on each call, so the three
// protocols never share a handle.
EFI_STATUS DiagnosticServices::Install(const EFI_GUID& guid, VOID* interface) {
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE,
                                                                      interface);
}

EFI_STATUS DiagnosticServices::InstallSplash() { return Install(DIAGNOSTIC_SPLASH_PROTOCOL_GUID, &splash_.protocol); }
EFI_STATUS DiagnosticServices::InstallSummary() {
  return Install(DIAGNOSTIC_SUMMARY_PROTOCOL_GUID, &summary_.protocol);
}
EFI_STATUS DiagnosticServices::InstallRunner() { return Install(DIAGNOSTICS_PROTOCOL_GUID, &runner_.protocol); }

// A call that cannot be recorded (no memory for its text) still answers.
template <typename Text>
void DiagnosticServices::Note(Text text) noexcept {
  // The text is built inside the try block, so a failed string allocation is caught as well as a
  // failed push_back. An exception that left this noexcept function would end the program.
  try {
    calls_.push_back(text());
  } catch (...) {
  }
}

EFI_STATUS EFIAPI DiagnosticServices::Show(DIAGNOSTIC_SPLASH_PROTOCOL* This, UINTN Mode) noexcept {
  DiagnosticServices* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  // A repeated Show overwrites the earlier time, while the call list keeps both calls.
  owner->shown_at_ = Platform::Current().Clock().Now();
  owner->Note([&] { return "Show(" + std::to_string(Mode) + ")"; });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiagnosticServices::Hide(DIAGNOSTIC_SPLASH_PROTOCOL* This) noexcept {
  DiagnosticServices* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  owner->hidden_at_ = Platform::Current().Clock().Now();
  owner->Note([] { return std::string("Hide"); });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiagnosticServices::Display(DIAGNOSTIC_SUMMARY_PROTOCOL* This) noexcept {
  DiagnosticServices* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  owner->Note([] { return std::string("Display"); });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiagnosticServices::Start(DIAGNOSTICS_PROTOCOL* This, UINTN Flags, UINT64* Out) noexcept {
  DiagnosticServices* owner = Owner(This);
  if (owner == nullptr || Out == nullptr) return EFI_INVALID_PARAMETER;
  *Out = 0;
  // The counter is rewound and the call recorded even when the scripted status is an error.
  owner->steps_taken_ = 0;
  owner->Note([&] { return "Start(" + std::to_string(Flags) + ")"; });
  return owner->start_status_;
}

EFI_STATUS EFIAPI DiagnosticServices::Step(DIAGNOSTICS_PROTOCOL* This, UINT64* Current, UINT64* Total, UINT64* Out,
                                           BOOLEAN Interactive) noexcept {
  DiagnosticServices* owner = Owner(This);
  if (owner == nullptr || Current == nullptr || Total == nullptr || Out == nullptr) return EFI_INVALID_PARAMETER;
  // With a count of 3, the calls record 1/3, 2/3 and 3/3, and the fourth records "Step done" and
  // answers EFI_NOT_FOUND with the outputs untouched. With the default count of 0 the first Step
  // already ends the run.
  if (owner->steps_taken_ == owner->steps_) {
    owner->Note([] { return std::string("Step done"); });
    return EFI_NOT_FOUND;
  }
  *Current = ++owner->steps_taken_;
  *Total = owner->steps_;
  *Out = 0;
  owner->Note([&] {
    return "Step " + std::to_string(*Current) + "/" + std::to_string(*Total) + (Interactive ? " interactive" : "");
  });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiagnosticServices::Finish(DIAGNOSTICS_PROTOCOL* This) noexcept {
  DiagnosticServices* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  owner->Note([] { return std::string("Finish"); });
  return EFI_SUCCESS;
}

}  // namespace emulator
