#include "emulator/devices/usb_keyboard_device.h"

#include <algorithm>

#include "emulator/core/platform.h"
#include "emulator/devices/hid_keyboard_usage.h"
#include "emulator/devices/key_notify_match.h"

namespace emulator {
namespace {

UsbKeyboardDevice* FromTextIn(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This) {
  return OwnerOf<UsbKeyboardDevice>(This);
}
UsbKeyboardDevice* FromTextInEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This) {
  return OwnerOf<UsbKeyboardDevice>(This);
}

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

bool IsLetter(const HidKey& key) { return key.usage >= 0x04 && key.usage <= 0x1D; }

}  // namespace

UsbKeyboardDevice::UsbKeyboardDevice(EFI_USB_IO_PROTOCOL* usb_io, UINT8 endpoint, UINT8 interval)
    : usb_io_(usb_io), endpoint_(endpoint), interval_(std::max<UINT8>(interval, 1)) {
  text_in_.owner = this;
  text_in_.protocol.Reset = Reset;
  text_in_.protocol.ReadKeyStroke = ReadKeyStroke;
  text_in_ex_.owner = this;
  text_in_ex_.protocol.Reset = ResetEx;
  text_in_ex_.protocol.ReadKeyStrokeEx = ReadKeyStrokeEx;
  text_in_ex_.protocol.SetState = SetState;
  text_in_ex_.protocol.RegisterKeyNotify = RegisterKeyNotify;
  text_in_ex_.protocol.UnregisterKeyNotify = UnregisterKeyNotify;
}

UsbKeyboardDevice::~UsbKeyboardDevice() {
  // Events left open would call into freed memory; close them while the platform can.
  Platform* platform = Platform::CurrentOrNull();
  if (platform == nullptr) return;
  for (EFI_EVENT event : {text_in_.protocol.WaitForKey, text_in_ex_.protocol.WaitForKeyEx, notify_event_})
    if (event != nullptr && platform->Events().IsValid(event)) platform->Events().CloseEvent(event);
}

EFI_STATUS UsbKeyboardDevice::Start(EFI_HANDLE handle) {
  EFI_BOOT_SERVICES* bs = BootServices();
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  usb_io_->UsbGetInterfaceDescriptor(usb_io_, &interface);
  UINT32 result = 0;
  EFI_USB_DEVICE_REQUEST boot = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, kSetProtocol, 0,
                                 interface.InterfaceNumber, 0};
  EFI_STATUS status =
      usb_io_->UsbControlTransfer(usb_io_, &boot, EfiUsbNoData, kTimeoutMs, nullptr, 0, &result);
  if (EFI_ERROR(status)) return status;
  // Reports only when something changes.
  EFI_USB_DEVICE_REQUEST idle = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, kSetIdle, 0,
                                 interface.InterfaceNumber, 0};
  usb_io_->UsbControlTransfer(usb_io_, &idle, EfiUsbNoData, kTimeoutMs, nullptr, 0, &result);

  status = bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, CheckForKey, this, &text_in_.protocol.WaitForKey);
  if (!EFI_ERROR(status))
    status =
        bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, CheckForKey, this, &text_in_ex_.protocol.WaitForKeyEx);
  if (!EFI_ERROR(status))
    status = bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RunKeyNotifications, this, &notify_event_);
  if (!EFI_ERROR(status))
    status = usb_io_->UsbAsyncInterruptTransfer(usb_io_, endpoint_, true, interval_, 8, OnReport, this);
  if (!EFI_ERROR(status))
    status = bs->InstallMultipleProtocolInterfaces(
        &handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &text_in_.protocol,
        &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &text_in_ex_.protocol, nullptr);
  if (EFI_ERROR(status)) {
    usb_io_->UsbAsyncInterruptTransfer(usb_io_, endpoint_, false, 0, 0, nullptr, nullptr);
    CloseEvents();
    return status;
  }
  handle_ = handle;
  return EFI_SUCCESS;
}

EFI_STATUS UsbKeyboardDevice::Stop() {
  EFI_STATUS status = BootServices()->UninstallMultipleProtocolInterfaces(
      handle_, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &text_in_.protocol,
      &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &text_in_ex_.protocol, nullptr);
  if (EFI_ERROR(status)) return status;
  usb_io_->UsbAsyncInterruptTransfer(usb_io_, endpoint_, false, 0, 0, nullptr, nullptr);
  CloseEvents();
  handle_ = nullptr;
  return EFI_SUCCESS;
}

void UsbKeyboardDevice::CloseEvents() {
  for (EFI_EVENT* event :
       {&text_in_.protocol.WaitForKey, &text_in_ex_.protocol.WaitForKeyEx, &notify_event_}) {
    if (*event != nullptr) BootServices()->CloseEvent(*event);
    *event = nullptr;
  }
}

void UsbKeyboardDevice::UpdateLeds() {
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  usb_io_->UsbGetInterfaceDescriptor(usb_io_, &interface);
  UINT8 leds = LedsOf(toggles_);
  UINT32 result = 0;
  // SET_REPORT, output report 0.
  EFI_USB_DEVICE_REQUEST request = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, kSetReport, 0x0200,
                                    interface.InterfaceNumber, 1};
  usb_io_->UsbControlTransfer(usb_io_, &request, EfiUsbDataOut, kTimeoutMs, &leds, 1, &result);
}

EFI_STATUS EFIAPI UsbKeyboardDevice::OnReport(VOID* Data, UINTN DataLength, VOID* Context,
                                              UINT32 Status) noexcept {
  if (Status != EFI_USB_NOERROR || Data == nullptr || DataLength < 8) return EFI_DEVICE_ERROR;
  static_cast<UsbKeyboardDevice*>(Context)->TakeReport(static_cast<const UINT8*>(Data));
  return EFI_SUCCESS;
}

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
  if (IsLetter(*hid) && (toggles_ & EFI_CAPS_LOCK_ACTIVE) != 0) shift = !shift;
  EFI_KEY_DATA key{};
  key.Key.ScanCode = hid->scan_code;
  key.Key.UnicodeChar = shift ? hid->shifted : hid->unicode;
  key.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | ShiftStateOfModifiers(modifiers);
  key.KeyState.KeyToggleState = static_cast<UINT8>(EFI_TOGGLE_STATE_VALID | toggles_);
  if (keys_.size() < kQueueLength) keys_.push_back(key);
  if (std::any_of(registrations_.begin(), registrations_.end(),
                  [&](const Registration& r) { return KeyNotifyMatches(r.key, key); })) {
    notifications_.push_back(key);
    BootServices()->SignalEvent(notify_event_);
  }
}

VOID EFIAPI UsbKeyboardDevice::CheckForKey(EFI_EVENT Event, VOID* Context) noexcept {
  if (!static_cast<UsbKeyboardDevice*>(Context)->keys_.empty()) BootServices()->SignalEvent(Event);
}

VOID EFIAPI UsbKeyboardDevice::RunKeyNotifications(EFI_EVENT, VOID* Context) noexcept {
  auto* device = static_cast<UsbKeyboardDevice*>(Context);
  while (!device->notifications_.empty()) {
    EFI_KEY_DATA key = device->notifications_.front();
    device->notifications_.pop_front();
    // A notification function may unregister itself or others: each registration is
    // looked for again before its function is called.
    ScratchVector<const Registration*> matching(&Platform::Current().Scratch());
    for (const Registration& r : device->registrations_)
      if (KeyNotifyMatches(r.key, key)) matching.push_back(&r);
    for (const Registration* r : matching) {
      bool still = std::any_of(device->registrations_.begin(), device->registrations_.end(),
                               [&](const Registration& live) { return &live == r; });
      if (still) r->function(&key);
    }
  }
}

EFI_STATUS EFIAPI UsbKeyboardDevice::Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN) noexcept {
  UsbKeyboardDevice* device = FromTextIn(This);
  device->keys_.clear();
  std::fill(device->pressed_, device->pressed_ + 6, 0);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbKeyboardDevice::ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                             BOOLEAN ExtendedVerification) noexcept {
  return Reset(&FromTextInEx(This)->text_in_.protocol, ExtendedVerification);
}

EFI_STATUS EFIAPI UsbKeyboardDevice::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                                   EFI_INPUT_KEY* Key) noexcept {
  if (Key == nullptr) return EFI_INVALID_PARAMETER;
  UsbKeyboardDevice* device = FromTextIn(This);
  if (device->keys_.empty()) return EFI_NOT_READY;
  EFI_KEY_DATA key = device->keys_.front();
  device->keys_.pop_front();
  CHAR16 c = key.Key.UnicodeChar;
  bool control = (key.KeyState.KeyShiftState & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0;
  if (control && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
    key.Key.UnicodeChar = static_cast<CHAR16>((c | 0x20) - u'a' + 1);
  *Key = key.Key;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbKeyboardDevice::ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                     EFI_KEY_DATA* KeyData) noexcept {
  if (KeyData == nullptr) return EFI_INVALID_PARAMETER;
  UsbKeyboardDevice* device = FromTextInEx(This);
  if (device->keys_.empty()) return EFI_NOT_READY;
  *KeyData = device->keys_.front();
  device->keys_.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbKeyboardDevice::SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                              UINT8* KeyToggleState) noexcept {
  if (KeyToggleState == nullptr) return EFI_INVALID_PARAMETER;
  // Partial key strokes (EFI_KEY_STATE_EXPOSED) are not reported by this keyboard.
  if ((*KeyToggleState & EFI_TOGGLE_STATE_VALID) == 0 || (*KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0)
    return EFI_UNSUPPORTED;
  UsbKeyboardDevice* device = FromTextInEx(This);
  device->toggles_ = *KeyToggleState & (EFI_CAPS_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_SCROLL_LOCK_ACTIVE);
  device->UpdateLeds();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbKeyboardDevice::RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                       EFI_KEY_DATA* KeyData,
                                                       EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                                       VOID** NotifyHandle) noexcept {
  if (KeyData == nullptr || KeyNotificationFunction == nullptr || NotifyHandle == nullptr)
    return EFI_INVALID_PARAMETER;
  UsbKeyboardDevice* device = FromTextInEx(This);
  // The same key and function registered again give back the first registration.
  for (Registration& r : device->registrations_) {
    if (r.function == KeyNotificationFunction && KeyNotifyMatches(r.key, *KeyData) && KeyNotifyMatches(*KeyData, r.key)) {
      *NotifyHandle = &r;
      return EFI_SUCCESS;
    }
  }
  device->registrations_.push_back({*KeyData, KeyNotificationFunction});
  *NotifyHandle = &device->registrations_.back();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbKeyboardDevice::UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                         VOID* NotificationHandle) noexcept {
  UsbKeyboardDevice* device = FromTextInEx(This);
  auto it = std::find_if(device->registrations_.begin(), device->registrations_.end(),
                         [&](const Registration& r) { return &r == NotificationHandle; });
  if (NotificationHandle == nullptr || it == device->registrations_.end()) return EFI_INVALID_PARAMETER;
  device->registrations_.erase(it);
  return EFI_SUCCESS;
}

}  // namespace emulator
