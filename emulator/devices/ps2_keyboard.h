// The PS/2 keyboard behind the LPC bridge: a driver for the ISA device
// Acpi(PNP0303,uid) that installs EFI_SIMPLE_TEXT_INPUT_PROTOCOL and
// EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL on it. Its strokes come from a KeyScript:
// each one arrives at its virtual time (an alarm on the clock, so WaitForKey
// ends then and key notifications run then), and a read always sees every
// stroke whose time has come.
#pragma once

#include "emulator/core/emulated_driver.h"
#include "emulator/core/virtual_clock.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/key_script.h"
#include "emulator/devices/text_input_device.h"

namespace emulator {

class Ps2Keyboard : public EmulatedDriver {
 public:
  explicit Ps2Keyboard(KeyScript& keys, UINT32 uid = 0);
  ~Ps2Keyboard() override;

  // The keyboard's controller handle while it runs, else null.
  EFI_HANDLE Controller() const { return controller_; }
  TextInputDevice& Input() { return input_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  void Poll();
  void ArmArrival();

  KeyScript& keys_;
  UINT32 uid_;
  TextInputDevice input_;
  EFI_HANDLE controller_ = nullptr;
  VirtualClock::AlarmId arrival_ = 0;
};

}  // namespace emulator
