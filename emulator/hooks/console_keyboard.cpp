#include "emulator/hooks/console_keyboard.h"

#include "emulator/core/platform.h"
#include "emulator/devices/driver_support.h"

namespace emulator {

ConsoleKeyboard::ConsoleKeyboard(KeyScript& keys) : keys_(keys), input_([this] { Poll(); }) {}

ConsoleKeyboard::~ConsoleKeyboard() {
  if (open_ && Platform::CurrentOrNull() != nullptr) input_.Close();
}

EFI_STATUS ConsoleKeyboard::Install() {
  EFI_STATUS status = input_.Open();
  if (EFI_ERROR(status)) return status;
  open_ = true;
  return BootServices()->InstallMultipleProtocolInterfaces(&handle_, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
                                                            input_.TextIn(), &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID,
                                                            input_.TextInEx(), nullptr);
}

void ConsoleKeyboard::BecomeConsoleIn() {
  Platform& platform = Platform::Current();
  platform.SystemTable()->ConsoleInHandle = handle_;
  platform.SystemTable()->ConIn = input_.TextIn();
  platform.RefreshSystemTableCrc();
}

// Strokes arrive when a reader looks: every read and every WaitForKey check
// polls, so a busy poll sees each stroke at its time.
void ConsoleKeyboard::Poll() {
  const UINT64 now = Platform::Current().Clock().Now();
  while (auto key = keys_.TakeDue(now)) input_.Deliver(*key);
}

}  // namespace emulator
