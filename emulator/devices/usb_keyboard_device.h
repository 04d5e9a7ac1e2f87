// One USB keyboard as its driver serves it: boot-protocol reports from the
// interrupt IN endpoint (polled by the host controller's asynchronous
// transfer), turned into key strokes, and on the interface's handle
// EFI_SIMPLE_TEXT_INPUT_PROTOCOL and EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL.
//
// A newly pressed key gives one key stroke with the shift state of the
// report's modifiers and the lock states; Caps Lock, Num Lock and Scroll
// Lock toggle their state and the keyboard's LEDs. The strokes go to a
// TextInputDevice, the key buffer and protocols every keyboard here shares,
// with the USB keyboard's own ways: ReadKeyStroke gives Ctrl with a letter
// as its control character (Ctrl+A = 0x01), as firmware keyboards do, while
// ReadKeyStrokeEx gives the letter with the shift state; SetState sets the
// locks and their LEDs and refuses EFI_KEY_STATE_EXPOSED, since the keyboard
// reports no modifier-only strokes.
#pragma once

#include "emulator/devices/driver_support.h"
#include "emulator/devices/text_input_device.h"
#include "uefi/protocols/usb_io.h"

namespace emulator {

class UsbKeyboardDevice {
 public:
  UsbKeyboardDevice(EFI_USB_IO_PROTOCOL* usb_io, UINT8 endpoint, UINT8 interval);
  UsbKeyboardDevice(const UsbKeyboardDevice&) = delete;
  UsbKeyboardDevice& operator=(const UsbKeyboardDevice&) = delete;

  // Sets the boot protocol, starts polling and installs the protocols on `handle`.
  EFI_STATUS Start(EFI_HANDLE handle);
  EFI_STATUS Stop();

 private:
  static EFI_STATUS EFIAPI OnReport(VOID* Data, UINTN DataLength, VOID* Context, UINT32 Status) noexcept;

  void TakeReport(const UINT8* report);
  void PressKey(UINT8 usage, UINT8 modifiers);
  void UpdateLeds();

  EFI_USB_IO_PROTOCOL* usb_io_;
  UINT8 endpoint_;
  UINT8 interval_;
  EFI_HANDLE handle_ = nullptr;
  UINT8 pressed_[6] = {};
  UINT8 toggles_ = 0;  // EFI_*_LOCK_ACTIVE bits
  TextInputDevice input_;
};

}  // namespace emulator
