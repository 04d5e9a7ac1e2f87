// The serial terminal: a driver for handles with EFI_SERIAL_IO_PROTOCOL that
// creates the terminal child <port path>/VenPcAnsi() (or VenVt100(),
// VenVt100Plus(), VenUtf8() when the remaining path names that type) with
// text input, text input-ex and text output.
//
// Output goes to the port as the terminal's bytes (see terminal_output.h)
// while a TextScreen keeps what the far end shows; input is the port's bytes
// decoded into keys (see terminal_keys.h), read when a reader polls and when
// bytes arrive. Modes: 80x25, 80x50 and 100x31.
#pragma once

#include <memory>
#include <string>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/serial_port.h"
#include "emulator/devices/terminal_type.h"
#include "emulator/devices/text_input_device.h"
#include "emulator/devices/text_output_device.h"
#include "uefi/protocols/serial_io.h"

namespace emulator {

class Terminal : public EmulatedDriver, private TextRenderer {
 public:
  // `port` is the serial port whose arrivals wake the terminal's input.
  explicit Terminal(SerialPort& port, TerminalType default_type = TerminalType::PcAnsi);
  ~Terminal() override;

  // The terminal child while it runs, else null.
  EFI_HANDLE Child() const { return child_; }
  TerminalType Type() const { return type_; }
  const TextOutputDevice& Output() const { return output_; }
  TextInputDevice& Input() { return input_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  void Poll();
  void Send(const std::string& bytes);

  // TextRenderer
  bool CanShow(CHAR16 ch) const override;
  void ModeSet(TextScreen& screen) override;
  void Cleared(TextScreen& screen, UINTN attribute) override;
  void Written(TextScreen& screen, std::u16string_view text) override;
  void AttributeSet(UINTN attribute) override;
  void CursorMoved(TextScreen& screen) override;
  void CursorShown(TextScreen& screen, bool visible) override;

  SerialPort& port_;
  TerminalType default_type_;
  TerminalType type_;
  TextInputDevice input_;
  TextOutputDevice output_;
  EFI_SERIAL_IO_PROTOCOL* serial_ = nullptr;
  std::string pending_;  // received bytes not yet decoded
  path_bytes::Bytes path_;
  EFI_HANDLE controller_ = nullptr;
  EFI_HANDLE child_ = nullptr;
};

}  // namespace emulator
