/*
 * Plays a USB boot keyboard at the level of descriptors, control requests and interrupt polls.
 * KeyboardLayout describes a single HID interface to the base class, and OtherDescriptor supplies
 * the report descriptor which that interface announces. Interrupt turns due keys of script_ into
 * 8-byte reports and uses key_down_ to follow each press with a release. ClassRequest keeps the
 * protocol, idle rate and LED byte the host sets; none of them changes what Interrupt sends.
 */
#include "emulator/devices/usb_keyboard_model.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"
#include "emulator/devices/hid_keyboard_usage.h"

namespace emulator {
namespace {

constexpr UINT8 kHidClass = 0x03;
constexpr UINT8 kBootSubClass = 0x01;
constexpr UINT8 kKeyboardProtocol = 0x01;

constexpr UINT8 kGetReport = 0x01;
constexpr UINT8 kGetIdle = 0x02;
constexpr UINT8 kGetProtocol = 0x03;
constexpr UINT8 kSetReport = 0x09;
constexpr UINT8 kSetIdle = 0x0A;
constexpr UINT8 kSetProtocol = 0x0B;

// The standard boot-keyboard report descriptor (HID 1.11, appendix B.1).
constexpr UINT8 kReportDescriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

UsbDeviceLayout KeyboardLayout() {
  UsbDeviceLayout layout;
  layout.usb_version = 0x0110;
  layout.vendor_id = 0x046D;
  layout.product_id = 0xC31C;
  layout.manufacturer = u"Emulated";
  layout.product = u"USB Keyboard";
  layout.speed = 0;  // full speed
  // The HID descriptor: HID 1.11, one report descriptor.
  std::vector<UINT8> hid = {
      9, USB_DESC_TYPE_HID, 0x11, 0x01, 0, 1, USB_DESC_TYPE_REPORT, sizeof(kReportDescriptor), 0};
  // sizeof(kReportDescriptor) is 63 and fits the low length byte in hid; the high byte is fixed at
  // 0, so a descriptor over 255 bytes would need both.
  layout.interfaces.push_back({kHidClass,
                             kBootSubClass,
                             kKeyboardProtocol,
                             {{UsbKeyboardModel::kInterruptIn, USB_ENDPOINT_INTERRUPT, 8, 10}},
                             hid});
  return layout;
}

}  // namespace

UsbKeyboardModel::UsbKeyboardModel(KeyScript& script) : UsbDeviceModel(KeyboardLayout()), script_(script) {}

bool UsbKeyboardModel::OtherDescriptor(UINT8 type, UINT8, std::vector<UINT8>* out) const {
  if (type != USB_DESC_TYPE_REPORT) return false;
  out->assign(std::begin(kReportDescriptor), std::end(kReportDescriptor));
  return true;
}

UINT32 UsbKeyboardModel::ClassRequest(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data,
                                      UINTN* length) {
  switch (request.Request) {
    case kSetProtocol:
      // HID numbers the boot protocol 0 and the report protocol 1, so the flag is the inverse of
      // the wire value, here and in kGetProtocol.
      boot_protocol_ = request.Value == 0;
      *length = 0;
      return EFI_USB_NOERROR;
    case kGetProtocol:
      if (*length < 1 || data.empty()) return EFI_USB_ERR_STALL;
      data[0] = boot_protocol_ ? 0 : 1;
      *length = 1;
      return EFI_USB_NOERROR;
    case kSetIdle:
      // The duration is the high byte of Value: 0x7D00 stores 0x7D.
      idle_rate_ = static_cast<UINT8>(request.Value >> 8);
      *length = 0;
      return EFI_USB_NOERROR;
    case kGetIdle:
      if (*length < 1 || data.empty()) return EFI_USB_ERR_STALL;
      data[0] = idle_rate_;
      *length = 1;
      return EFI_USB_NOERROR;
    case kSetReport:
      // The output report: the lock-key LEDs.
      if (*length >= 1 && !data.empty()) leds_ = data[0];
      *length = std::min<UINTN>(*length, 1);
      return EFI_USB_NOERROR;
    case kGetReport: {
      // Answers with no key held and leaves script_ alone, so a read over the control pipe cannot
      // use up a key press.
      UINTN count = std::min<UINTN>({*length, data.size(), kReportSize});
      std::memset(data.data(), 0, count);
      *length = count;
      return EFI_USB_NOERROR;
    }
    default:
      return EFI_USB_ERR_STALL;
  }
}

UINT32 UsbKeyboardModel::Interrupt(UINT8 endpoint, std::span<UINT8> data, UINTN* length) {
  if (!EndpointUsable(endpoint) || endpoint != kInterruptIn) return EFI_USB_ERR_STALL;
  // Checked before the script is read, so a poll with too small a buffer does not lose a key.
  if (*length < kReportSize || data.size() < kReportSize) return EFI_USB_ERR_BABBLE;
  UINT8 report[kReportSize] = {};
  // The release goes out before the script is read again, so the same key twice in a row arrives
  // as two presses.
  if (key_down_) {
    key_down_ = false;
  } else {
    std::optional<EFI_KEY_DATA> key;
    const HidKey* hid = nullptr;
    bool shifted = false;
    UINT64 now = Platform::Current().Clock().Now();
    while ((key = script_.TakeDue(now))) {
      hid = HidKeyFor(key->Key, &shifted);
      if (hid != nullptr) break;
      AppendBootLog("usb-keyboard", "no key types scan code " + std::to_string(key->Key.ScanCode) +
                                        ", character " + std::to_string(key->Key.UnicodeChar) + "; dropped");
    }
    if (hid == nullptr) return EFI_USB_ERR_NAK;
    UINT32 shift_state = key->KeyState.KeyShiftState;
    report[0] = (shift_state & EFI_SHIFT_STATE_VALID) != 0 ? ModifiersOfShiftState(shift_state) : 0;
    // Shift is added only when the shift state names neither Shift key. Usage 0x04 with shifted
    // set and no valid shift state gives 02 00 04 00 00 00 00 00; the next poll gives eight zeros.
    if (shifted && (report[0] & (kHidLeftShift | kHidRightShift)) == 0) report[0] |= kHidLeftShift;
    report[2] = hid->usage;
    key_down_ = true;
  }
  std::memcpy(data.data(), report, kReportSize);
  *length = kReportSize;
  return EFI_USB_NOERROR;
}

}  // namespace emulator
