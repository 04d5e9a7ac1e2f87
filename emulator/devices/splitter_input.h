// The console splitter's input: one virtual EFI_SIMPLE_TEXT_INPUT_PROTOCOL
// and _EX on a handle of its own (no device path), fed by every text input
// device that carries EFI_CONSOLE_IN_DEVICE_GUID.
//
// A driver for such devices: it opens the mark BY_DRIVER and the device's
// text input as a child controller of the virtual handle. A read takes the
// first key of the first device (in the order they joined) that has one;
// WaitForKey is signalled when any device has a key; Reset and SetState go
// to every device; a key notification is registered on every device with
// input-ex, those that join later included.
#pragma once

#include <vector>

#include "emulator/devices/splitter_driver.h"
#include "uefi/protocols/simple_text_input.h"

namespace emulator {

class SplitterInput : public SplitterDriver {
 public:
  SplitterInput();
  ~SplitterInput() override;

  // Creates the virtual handle with its protocols.
  EFI_STATUS CreateVirtualHandle();
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* TextIn() { return &in_.protocol; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* TextInEx() { return &in_ex_.protocol; }
  std::vector<EFI_HANDLE> Devices() const;

 protected:
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Device {
    EFI_HANDLE handle;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in;
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* in_ex;  // null when the device has none
  };
  struct DeviceRegistration {
    EFI_HANDLE device;
    VOID* handle;
  };
  struct Registration {
    UINTN id;
    EFI_KEY_DATA key;
    EFI_KEY_NOTIFY_FUNCTION function;
    std::vector<DeviceRegistration> on_devices;
  };

  void RegisterOn(Registration& registration, const Device& device);
  bool AnyKey(bool ex);

  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* key) noexcept;
  static EFI_STATUS EFIAPI ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                           EFI_KEY_DATA* key) noexcept;
  static EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, UINT8* toggle) noexcept;
  static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* key,
                                             EFI_KEY_NOTIFY_FUNCTION function, VOID** handle) noexcept;
  static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                               VOID* handle) noexcept;
  static VOID EFIAPI WaitForKeyCheck(EFI_EVENT event, VOID* context) noexcept;
  static VOID EFIAPI WaitForKeyExCheck(EFI_EVENT event, VOID* context) noexcept;

  ProtocolRecord<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, SplitterInput> in_{};
  ProtocolRecord<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, SplitterInput> in_ex_{};
  std::vector<Device> devices_;
  std::vector<Registration> registrations_;
  UINTN next_id_ = 1;
  UINT8 toggle_state_ = 0;  // the last state set, given to devices that join (0: none set)
};

}  // namespace emulator
