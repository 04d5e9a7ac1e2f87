// EFI_CONSOLE_CONTROL_PROTOCOL of the platform: holds the screen mode (text
// at start), answers GetMode with it and keeps every SetMode, which is also
// appended to the boot log as kind "console-control" ("text" or "graphics").
#pragma once

#include <vector>

#include "protocols/console_control.h"
#include "uefi/uefi.h"

namespace emulator {

class ConsoleControl {
 public:
  ConsoleControl();
  ~ConsoleControl();
  ConsoleControl(const ConsoleControl&) = delete;
  ConsoleControl& operator=(const ConsoleControl&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  EFI_CONSOLE_CONTROL_SCREEN_MODE Mode() const { return mode_; }
  const std::vector<EFI_CONSOLE_CONTROL_SCREEN_MODE>& SetModes() const { return set_modes_; }

 private:
  struct Record {
    EFI_CONSOLE_CONTROL_PROTOCOL protocol;
    ConsoleControl* owner;
  };
  static EFI_STATUS EFIAPI GetModeEntry(EFI_CONSOLE_CONTROL_PROTOCOL* This, EFI_CONSOLE_CONTROL_SCREEN_MODE* Mode,
                                        BOOLEAN* GopUgaExists, BOOLEAN* StdInLocked) noexcept;
  static EFI_STATUS EFIAPI SetModeEntry(EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                        EFI_CONSOLE_CONTROL_SCREEN_MODE Mode) noexcept;
  static EFI_STATUS EFIAPI LockStdInEntry(EFI_CONSOLE_CONTROL_PROTOCOL* This, CHAR16* Password) noexcept;
  static ConsoleControl* Owner(EFI_CONSOLE_CONTROL_PROTOCOL* This);

  EFI_HANDLE handle_ = nullptr;
  Record record_{};
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode_ = EfiConsoleControlScreenText;
  std::vector<EFI_CONSOLE_CONTROL_SCREEN_MODE> set_modes_;
};

}  // namespace emulator
