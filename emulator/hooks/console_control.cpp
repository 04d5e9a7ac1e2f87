/*
 * Answers console mode calls from state kept in one object. The constructor publishes a protocol
 * embedded in record_, and the static entries get from the This pointer back to the object through
 * Owner. SetMode changes the mode that GetMode later reports and also adds it to a history and to
 * the boot log. The object must stay at its address while installed, since the handle refers to
 * memory inside it.
 */
#include "emulator/hooks/console_control.h"

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"
#include "uefi/protocols/graphics_output.h"

namespace emulator {

ConsoleControl::ConsoleControl() {
  record_.protocol = {GetModeEntry, SetModeEntry, LockStdInEntry};
  record_.owner = this;
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &EFI_CONSOLE_CONTROL_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &record_.protocol);
}

ConsoleControl::~ConsoleControl() {
  Platform* platform = Platform::CurrentOrNull();
  // The platform may be gone before this object, and the handle may no longer be valid there.
  if (platform != nullptr && platform->Handles().IsValid(handle_))
    platform->Handles().UninstallProtocolInterface(handle_, &EFI_CONSOLE_CONTROL_PROTOCOL_GUID, &record_.protocol);
}

ConsoleControl* ConsoleControl::Owner(EFI_CONSOLE_CONTROL_PROTOCOL* This) {
  // The protocol is the first member of its record.
  return This != nullptr ? reinterpret_cast<Record*>(This)->owner : nullptr;
}

EFI_STATUS EFIAPI ConsoleControl::GetModeEntry(EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                               EFI_CONSOLE_CONTROL_SCREEN_MODE* Mode, BOOLEAN* GopUgaExists,
                                               BOOLEAN* StdInLocked) noexcept {
  ConsoleControl* owner = Owner(This);
  if (owner == nullptr || Mode == nullptr) return EFI_INVALID_PARAMETER;
  *Mode = owner->mode_;
  // GopUgaExists and StdInLocked are optional outputs; only Mode is required.
  if (GopUgaExists != nullptr) {
    // LocateProtocol needs somewhere to put the interface, but only its status matters here. The
    // lookup runs on each call, so an output installed later is noticed.
    VOID* gop = nullptr;
    *GopUgaExists = !EFI_ERROR(
        Platform::Current().BootServices()->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &gop));
  }
  // LockStdInEntry refuses every request, so the input is never locked.
  if (StdInLocked != nullptr) *StdInLocked = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleControl::SetModeEntry(EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                               EFI_CONSOLE_CONTROL_SCREEN_MODE Mode) noexcept {
  ConsoleControl* owner = Owner(This);
  // A rejected mode leaves the current mode, the history and the log untouched.
  if (owner == nullptr || Mode >= EfiConsoleControlScreenMaxValue) return EFI_INVALID_PARAMETER;
  owner->mode_ = Mode;
  owner->set_modes_.push_back(Mode);
  AppendBootLog("console-control", Mode == EfiConsoleControlScreenText ? "text" : "graphics");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConsoleControl::LockStdInEntry(EFI_CONSOLE_CONTROL_PROTOCOL*, CHAR16*) noexcept {
  return EFI_UNSUPPORTED;
}

}  // namespace emulator
