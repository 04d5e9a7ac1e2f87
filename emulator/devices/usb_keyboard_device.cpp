/*
 * Turns a USB keyboard's boot reports into key strokes for the shared text input protocols. Start
 * switches the keyboard to boot reports, opens the input buffer, begins polling and then publishes
 * the protocols; Stop undoes this. Each report arrives through OnReport, is compared with the
 * previous one in TakeReport, and newly pressed keys go through PressKey to input_. The lock
 * states in toggles_ are changed both by key presses and by SetState, and each change is sent to
 * the LEDs.
 */
#include "emulator/devices/usb_keyboard_device.h"

#include <algorithm>

#include "emulator/devices/hid_keyboard_usage.h"

namespace emulator {
namespace {

constexpr UINT8 kSetReport = 0x09;
constexpr UINT8 kSetProtocol = 0x0B;
constexpr UINT8 kSetIdle = 0x0A;
constexpr UINT8 kRolloverError = 0x01;
constexpr UINTN kTimeoutMs = 1000;

// Output report LEDs: Num Lock, Caps Lock, Scroll Lock in bits 0-2.
UINT8 LedsOf(UINT8 toggles) {
  return static_cast<UINT8>(((toggles & EFI_NUM_LOCK_ACTIVE) != 0 ? 0x01 : 0) |
                            ((toggles & EFI_CAPS_LOCK_ACTIVE) != 0 ? 0x02 : 0) |
                            ((toggles & EFI_SCROLL_LOCK_ACTIVE) != 0 ? 0x04 : 0));
}

// HID usages 0x04 to 0x1D are the 26 letters A to Z, the keys Caps Lock affects.
bool IsLetter(const HidKey& key) { return key.usage >= 0x04 && key.usage <= 0x1D; }

}  // namespace

// An interval of 0 is raised to 1 so that polling gets a usable period. The callbacks given to
// input_ capture this, so the object must stay at one address. A reset forgets the held keys, and
// one still down in the next report counts as newly pressed.
UsbKeyboardDevice::UsbKeyboardDevice(EFI_USB_IO_PROTOCOL* usb_io, UINT8 endpoint, UINT8 interval)
    : usb_io_(usb_io),
      endpoint_(endpoint),
      interval_(std::max<UINT8>(interval, 1)),
      // Reports come in on the host controller's polling, not on a read: there is nothing to poll.
      input_([] {}, {.control_characters = true,
                     .partial_keys = false,
                     .on_set_state =
                         [this](UINT8 toggle) {
                           // Keeps the lock bits alone; PressKey adds EFI_TOGGLE_STATE_VALID back
                           // when it reports them.
                           toggles_ =
                               toggle & (EFI_CAPS_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_SCROLL_LOCK_ACTIVE);
                           UpdateLeds();
                         },
                     .on_reset = [this] { std::fill(pressed_, pressed_ + 6, 0); }}) {}

EFI_STATUS UsbKeyboardDevice::Start(EFI_HANDLE handle) {
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  usb_io_->UsbGetInterfaceDescriptor(usb_io_, &interface);
  UINT32 result = 0;
  EFI_USB_DEVICE_REQUEST boot = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, kSetProtocol, 0,
                                 interface.InterfaceNumber, 0};
  EFI_STATUS status =
      usb_io_->UsbControlTransfer(usb_io_, &boot, EfiUsbNoData, kTimeoutMs, nullptr, 0, &result);
  // Fatal, because TakeReport relies on the boot report layout. Nothing has been opened yet, so
  // there is nothing to undo. The idle request below is optional and its result is ignored.
  if (EFI_ERROR(status)) return status;
  // Reports only when something changes.
  EFI_USB_DEVICE_REQUEST idle = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, kSetIdle, 0,
                                 interface.InterfaceNumber, 0};
  usb_io_->UsbControlTransfer(usb_io_, &idle, EfiUsbNoData, kTimeoutMs, nullptr, 0, &result);

  // Opened before polling begins, so that the first report finds the buffer ready.
  status = input_.Open();
  if (!EFI_ERROR(status))
    status = usb_io_->UsbAsyncInterruptTransfer(usb_io_, endpoint_, true, interval_, 8, OnReport, this);
  if (!EFI_ERROR(status))
    status = BootServices()->InstallMultipleProtocolInterfaces(
        &handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, input_.TextIn(),
        &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, input_.TextInEx(), nullptr);
  // Shared by all three steps above, so the cancel may run when polling never began; its result is
  // ignored.
  if (EFI_ERROR(status)) {
    usb_io_->UsbAsyncInterruptTransfer(usb_io_, endpoint_, false, 0, 0, nullptr, nullptr);
    input_.Close();
    return status;
  }
  handle_ = handle;
  return EFI_SUCCESS;
}

EFI_STATUS UsbKeyboardDevice::Stop() {
  EFI_STATUS status = BootServices()->UninstallMultipleProtocolInterfaces(
      handle_, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, input_.TextIn(), &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID,
      input_.TextInEx(), nullptr);
  // If the protocols are still in use, polling and the buffer are left running and the keyboard
  // keeps working.
  if (EFI_ERROR(status)) return status;
  usb_io_->UsbAsyncInterruptTransfer(usb_io_, endpoint_, false, 0, 0, nullptr, nullptr);
  input_.Close();
  handle_ = nullptr;
  return EFI_SUCCESS;
}

void UsbKeyboardDevice::UpdateLeds() {
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  usb_io_->UsbGetInterfaceDescriptor(usb_io_, &interface);
  // One byte, sent as the whole output report. With Num Lock and Caps Lock on it is 0x03.
  UINT8 leds = LedsOf(toggles_);
  UINT32 result = 0;
  // SET_REPORT, output report 0.
  EFI_USB_DEVICE_REQUEST request = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, kSetReport, 0x0200,
                                    interface.InterfaceNumber, 1};
  usb_io_->UsbControlTransfer(usb_io_, &request, EfiUsbDataOut, kTimeoutMs, &leds, 1, &result);
}

EFI_STATUS EFIAPI UsbKeyboardDevice::OnReport(VOID* Data, UINTN DataLength, VOID* Context,
                                              UINT32 Status) noexcept {
  // TakeReport reads bytes 0 to 7 unchecked, so shorter reports must stop here.
  if (Status != EFI_USB_NOERROR || Data == nullptr || DataLength < 8) return EFI_DEVICE_ERROR;
  static_cast<UsbKeyboardDevice*>(Context)->TakeReport(static_cast<const UINT8*>(Data));
  return EFI_SUCCESS;
}

// Byte 0 holds the modifiers and bytes 2 to 7 the keys held down. With 04 05 held before and 04 06
// now, only 06 is pressed; 05 is released without a stroke. A rollover report leaves pressed_
// alone, so keys held through it are not delivered twice.
void UsbKeyboardDevice::TakeReport(const UINT8* report) {
  const UINT8* keys = report + 2;
  // Too many keys at once: the keyboard says so in every slot, and the report means nothing.
  if (std::count(keys, keys + 6, kRolloverError) != 0) return;
  for (int i = 0; i < 6; ++i)
    if (keys[i] != 0 && std::find(pressed_, pressed_ + 6, keys[i]) == pressed_ + 6)
      PressKey(keys[i], report[0]);
  std::copy(keys, keys + 6, pressed_);
}

void UsbKeyboardDevice::PressKey(UINT8 usage, UINT8 modifiers) {
  switch (usage) {
    case kHidCapsLock:
      toggles_ ^= EFI_CAPS_LOCK_ACTIVE;
      return UpdateLeds();
    case kHidNumLock:
      toggles_ ^= EFI_NUM_LOCK_ACTIVE;
      return UpdateLeds();
    case kHidScrollLock:
      toggles_ ^= EFI_SCROLL_LOCK_ACTIVE;
      return UpdateLeds();
    default:
      break;
  }
  const HidKey* hid = HidKeyByUsage(usage);
  if (hid == nullptr) return;
  bool shift = (modifiers & (kHidLeftShift | kHidRightShift)) != 0;
  // Caps Lock inverts Shift for letters: with it on, A alone gives a capital and Shift+A a small
  // letter, while digits are unaffected.
  if (IsLetter(*hid) && (toggles_ & EFI_CAPS_LOCK_ACTIVE) != 0) shift = !shift;
  EFI_KEY_DATA key{};
  key.Key.ScanCode = hid->scan_code;
  key.Key.UnicodeChar = shift ? hid->shifted : hid->unicode;
  key.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | ShiftStateOfModifiers(modifiers);
  key.KeyState.KeyToggleState = static_cast<UINT8>(EFI_TOGGLE_STATE_VALID | toggles_);
  input_.Deliver(key);
}

}  // namespace emulator
