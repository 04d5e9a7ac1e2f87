// One USB keyboard as its driver serves it: boot-protocol reports from the
// interrupt IN endpoint (polled by the host controller's asynchronous
// transfer), turned into key strokes, and on the interface's handle
// EFI_SIMPLE_TEXT_INPUT_PROTOCOL and EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL.
//
// A newly pressed key queues one key stroke with the shift state of the
// report's modifiers and the lock states; Caps Lock, Num Lock and Scroll
// Lock toggle their state and the keyboard's LEDs. ReadKeyStroke gives
// Ctrl with a letter as its control character (Ctrl+A = 0x01), as firmware
// keyboards do; ReadKeyStrokeEx gives the letter with the shift state.
// Registered key notifications run at TPL_CALLBACK, after the key arrived.
#pragma once

#include <deque>
#include <list>

#include "emulator/devices/driver_support.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/usb_io.h"

namespace emulator {

class UsbKeyboardDevice {
 public:
  // Key strokes kept until read; more are dropped, as a keyboard buffer overflows.
  static constexpr size_t kQueueLength = 32;

  UsbKeyboardDevice(EFI_USB_IO_PROTOCOL* usb_io, UINT8 endpoint, UINT8 interval);
  UsbKeyboardDevice(const UsbKeyboardDevice&) = delete;
  UsbKeyboardDevice& operator=(const UsbKeyboardDevice&) = delete;
  ~UsbKeyboardDevice();

  // Sets the boot protocol, starts polling and installs the protocols on `handle`.
  EFI_STATUS Start(EFI_HANDLE handle);
  EFI_STATUS Stop();

 private:
  struct Registration {
    EFI_KEY_DATA key;
    EFI_KEY_NOTIFY_FUNCTION function;
  };

  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification) noexcept;
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key) noexcept;
  static EFI_STATUS EFIAPI ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                   BOOLEAN ExtendedVerification) noexcept;
  static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                           EFI_KEY_DATA* KeyData) noexcept;
  static EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, UINT8* KeyToggleState) noexcept;
  static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* KeyData,
                                             EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                             VOID** NotifyHandle) noexcept;
  static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                               VOID* NotificationHandle) noexcept;
  static VOID EFIAPI CheckForKey(EFI_EVENT Event, VOID* Context) noexcept;
  static VOID EFIAPI RunKeyNotifications(EFI_EVENT Event, VOID* Context) noexcept;
  static EFI_STATUS EFIAPI OnReport(VOID* Data, UINTN DataLength, VOID* Context, UINT32 Status) noexcept;

  void TakeReport(const UINT8* report);
  void PressKey(UINT8 usage, UINT8 modifiers);
  void UpdateLeds();
  void CloseEvents();

  EFI_USB_IO_PROTOCOL* usb_io_;
  UINT8 endpoint_;
  UINT8 interval_;
  EFI_HANDLE handle_ = nullptr;
  UINT8 pressed_[6] = {};
  UINT8 toggles_ = 0;  // EFI_*_LOCK_ACTIVE bits
  std::deque<EFI_KEY_DATA> keys_;
  std::list<Registration> registrations_;  // a list: a registration's address is its notify handle
  std::deque<EFI_KEY_DATA> notifications_;
  EFI_EVENT notify_event_ = nullptr;
  ProtocolRecord<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, UsbKeyboardDevice> text_in_;
  ProtocolRecord<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, UsbKeyboardDevice> text_in_ex_;
};

}  // namespace emulator
