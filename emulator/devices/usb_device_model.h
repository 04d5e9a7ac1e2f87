// The device side of an emulated USB device: what it answers on its
// endpoints. The base class holds the descriptors and answers the standard
// requests on endpoint 0 (GET_DESCRIPTOR, SET_ADDRESS, GET/SET_CONFIGURATION,
// GET_STATUS, SET/CLEAR_FEATURE, GET/SET_INTERFACE); class requests and the
// data endpoints belong to the device kind (mass storage, keyboard).
//
// A transfer answers with the USB transfer result bits: EFI_USB_NOERROR,
// EFI_USB_ERR_STALL for a request the device refuses, EFI_USB_ERR_NAK when an
// IN endpoint has nothing to send yet.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "uefi/protocols/usb_io.h"

namespace emulator {

struct UsbEndpointLayout {
  UINT8 address;     // with USB_ENDPOINT_DIR_IN for IN endpoints
  UINT8 attributes;  // USB_ENDPOINT_BULK, USB_ENDPOINT_INTERRUPT, ...
  UINT16 max_packet;
  UINT8 interval = 0;
};

struct UsbInterfaceLayout {
  UINT8 interface_class;
  UINT8 sub_class;
  UINT8 protocol;
  std::vector<UsbEndpointLayout> endpoints;
  std::vector<UINT8> class_descriptor;  // placed between the interface and its endpoints (HID)
};

struct UsbDeviceLayout {
  UINT16 usb_version = 0x0200;
  UINT16 vendor_id = 0;
  UINT16 product_id = 0;
  UINT16 device_version = 0x0100;
  std::u16string manufacturer;
  std::u16string product;
  std::u16string serial;
  UINT8 speed = 2;  // EFI_USB_SPEED_HIGH
  std::vector<UsbInterfaceLayout> interfaces;
};

constexpr UINT16 kUsbLanguageEnglishUs = 0x0409;

class UsbDeviceModel {
 public:
  explicit UsbDeviceModel(const UsbDeviceLayout& layout);
  virtual ~UsbDeviceModel() = default;
  UsbDeviceModel(const UsbDeviceModel&) = delete;
  UsbDeviceModel& operator=(const UsbDeviceModel&) = delete;

  UINT8 Speed() const { return speed_; }
  UINT8 Address() const { return address_; }
  const EFI_USB_DEVICE_DESCRIPTOR& DeviceDescriptor() const { return device_; }
  const std::vector<UINT8>& ConfigurationDescriptor() const { return configuration_bytes_; }

  // A bus reset: back to address 0, unconfigured.
  virtual void Reset();

  // One control transfer: `data` is the data stage (IN: filled, OUT: read),
  // `*length` its size in, what moved out.
  UINT32 Control(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data, UINTN* length);
  // One bulk or interrupt transfer on a data endpoint.
  virtual UINT32 Bulk(UINT8 endpoint, std::span<UINT8> data, UINTN* length);
  virtual UINT32 Interrupt(UINT8 endpoint, std::span<UINT8> data, UINTN* length);

 protected:
  // Class and vendor requests; the base stalls them.
  virtual UINT32 ClassRequest(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data, UINTN* length);
  // Descriptors of types the base does not know (a HID report descriptor); false when there is none.
  virtual bool OtherDescriptor(UINT8 type, UINT8 index, std::vector<UINT8>* out) const;
  // Whether `endpoint` is one of the device's and not halted.
  bool EndpointUsable(UINT8 endpoint) const;
  bool IsHalted(UINT8 endpoint) const { return halted_.count(endpoint) != 0; }
  void Halt(UINT8 endpoint) { halted_[endpoint] = true; }

 private:
  UINT32 GetDescriptor(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data, UINTN* length);
  UINT32 StringDescriptor(UINT8 index, UINT16 language, std::vector<UINT8>* out) const;

  UINT8 speed_;
  EFI_USB_DEVICE_DESCRIPTOR device_{};
  std::vector<UINT8> configuration_bytes_;
  std::vector<std::u16string> strings_;  // index 1.. in order
  std::vector<UINT8> endpoints_;
  UINT8 address_ = 0;
  UINT8 configuration_ = 0;
  std::map<UINT8, bool> halted_;
};

}  // namespace emulator
