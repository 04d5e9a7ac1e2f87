// The console keyboard of a test: scripted key strokes (scan code,
// character, shift state with left and right modifiers, toggle state)
// reaching EFI_SIMPLE_TEXT_INPUT_PROTOCOL and EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL
// on a handle of their own, each stroke once its virtual time has come.
//
//   emulator::KeyScript keys;
//   keys.Press(1 * kTicksPerSecond, Scan(SCAN_F5));
//   emulator::ConsoleKeyboard keyboard(keys);
//   keyboard.Install();
//   keyboard.BecomeConsoleIn();      // the system table's ConsoleInHandle and ConIn
#pragma once

#include "emulator/devices/key_script.h"
#include "emulator/devices/text_input_device.h"

namespace emulator {

class ConsoleKeyboard {
 public:
  explicit ConsoleKeyboard(KeyScript& keys);
  ~ConsoleKeyboard();
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  // Opens the key buffer and installs both input protocols on a new handle.
  EFI_STATUS Install();
  // Makes the keyboard the system table's console input.
  void BecomeConsoleIn();

  EFI_HANDLE Handle() const { return handle_; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* InputEx() { return input_.TextInEx(); }
  size_t Buffered() const { return input_.Buffered(); }

 private:
  void Poll();

  KeyScript& keys_;
  TextInputDevice input_;
  EFI_HANDLE handle_ = nullptr;
  bool open_ = false;
};

}  // namespace emulator
