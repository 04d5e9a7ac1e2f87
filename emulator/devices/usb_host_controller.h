// The hardware behind a USB host controller function: its USB revision
// (1 for UHCI/OHCI, 2 for EHCI, 3 for XHCI), its root-hub ports and the
// devices plugged into them. A device plugged in or pulled out latches the
// port's connect change, as root hubs report it.
#pragma once

#include <memory>
#include <vector>

#include "emulator/devices/usb_device_model.h"

namespace emulator {

class UsbHostController {
 public:
  struct Port {
    std::shared_ptr<UsbDeviceModel> device;
    bool enabled = false;
    bool connect_change = false;
    bool reset_change = false;
  };

  UsbHostController(UINT16 major_revision, UINT8 port_count)
      : major_revision_(major_revision), ports_(port_count) {}

  UINT16 MajorRevision() const { return major_revision_; }
  UINT8 PortCount() const { return static_cast<UINT8>(ports_.size()); }
  // EFI_USB_SPEED_FULL, _HIGH or _SUPER by revision.
  UINT8 MaxSpeed() const { return major_revision_ >= 3 ? 3 : major_revision_ == 2 ? 2 : 0; }

  // Ports past the controller's count are ignored.
  void Plug(UINT8 port, std::shared_ptr<UsbDeviceModel> device) {
    if (port >= ports_.size()) return;
    ports_[port] = {std::move(device), false, true, false};
  }
  void Unplug(UINT8 port) {
    if (port >= ports_.size()) return;
    ports_[port] = {nullptr, false, true, false};
  }
  Port* PortAt(UINT8 port) { return port < ports_.size() ? &ports_[port] : nullptr; }

  // The device a transfer to `address` reaches: one on an enabled port that has taken that address.
  UsbDeviceModel* DeviceAt(UINT8 address) {
    for (Port& port : ports_)
      if (port.device != nullptr && port.enabled && port.device->Address() == address)
        return port.device.get();
    return nullptr;
  }
  // The speed a port's device runs at: its own, or the controller's when that is lower.
  UINT8 SpeedOf(const UsbDeviceModel& device) const;

 private:
  UINT16 major_revision_;
  std::vector<Port> ports_;
};

inline UINT8 UsbHostController::SpeedOf(const UsbDeviceModel& device) const {
  // Speed codes are not ordered (full 0, low 1, high 2, super 3): rank them first.
  auto rank = [](UINT8 speed) { return speed == 1 ? 0 : speed == 0 ? 1 : speed; };
  return rank(device.Speed()) <= rank(MaxSpeed()) ? device.Speed() : MaxSpeed();
}

}  // namespace emulator
