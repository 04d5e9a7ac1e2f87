// An emulated USB keyboard: a HID boot-protocol keyboard whose key presses
// come from a KeyScript. Its interrupt IN endpoint (0x81) answers each poll
// with the next report: a press of the scripted key (with the modifiers the
// key's shift state names, and Shift for a shifted character) once the
// virtual clock reaches the key's time, then the release, and NAK when
// nothing changed. A scripted key no key of the keyboard can type is
// dropped with a boot-log note. Lock states are the host's business: the
// keyboard only shows the LED report the host last sent.
#pragma once

#include "emulator/devices/key_script.h"
#include "emulator/devices/usb_device_model.h"

namespace emulator {

class UsbKeyboardModel : public UsbDeviceModel {
 public:
  static constexpr UINT8 kInterruptIn = 0x81;
  static constexpr UINTN kReportSize = 8;

  // The script stays the caller's and outlives the keyboard.
  explicit UsbKeyboardModel(KeyScript& script);

  UINT32 Interrupt(UINT8 endpoint, std::span<UINT8> data, UINTN* length) override;
  UINT8 Leds() const { return leds_; }

 protected:
  UINT32 ClassRequest(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data, UINTN* length) override;
  bool OtherDescriptor(UINT8 type, UINT8 index, std::vector<UINT8>* out) const override;

 private:
  KeyScript& script_;
  bool key_down_ = false;
  bool boot_protocol_ = false;
  UINT8 idle_rate_ = 0;
  UINT8 leds_ = 0;
};

}  // namespace emulator
