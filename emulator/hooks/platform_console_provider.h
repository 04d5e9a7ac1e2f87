// A PLATFORM_CONSOLE_PROTOCOL provider: records, in order, which console the
// boot manager said it would connect next ("ConOut", "ConIn", "ErrOut"), and
// appends "<name>: before ConOut" (...) to the boot log as kind
// "platform-console". Up to four may live at once.
#pragma once

#include <string>
#include <vector>

#include "protocols/platform_console.h"
#include "uefi/uefi.h"

namespace emulator {

class PlatformConsoleProvider {
 public:
  explicit PlatformConsoleProvider(std::string name = "platform-console");
  ~PlatformConsoleProvider();
  PlatformConsoleProvider(const PlatformConsoleProvider&) = delete;
  PlatformConsoleProvider& operator=(const PlatformConsoleProvider&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  template <size_t Slot>
  static EFI_STATUS EFIAPI BeforeConOut() noexcept;
  template <size_t Slot>
  static EFI_STATUS EFIAPI BeforeConIn() noexcept;
  template <size_t Slot>
  static EFI_STATUS EFIAPI BeforeErrOut() noexcept;
  void Record(const char* console);

  std::string name_;
  size_t slot_;
  EFI_HANDLE handle_ = nullptr;
  PLATFORM_CONSOLE_PROTOCOL protocol_{};
  std::vector<std::string> calls_;
};

}  // namespace emulator
