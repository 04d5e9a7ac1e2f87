// The hardware behind a SATA or IDE controller function: which ATA or ATAPI
// device sits at which position.
//
// Positions are AHCI port numbers (0-31) for an AHCI controller and
// IdePosition(channel, device) for an IDE controller (primary master 0,
// primary slave 1, secondary master 2, secondary slave 3).
#pragma once

#include <map>
#include <memory>

#include "emulator/devices/ata_identify.h"
#include "emulator/devices/drive.h"

namespace emulator {

enum class AtaControllerMode { Ahci, Ide };

constexpr UINT8 kIdePrimary = 0;
constexpr UINT8 kIdeSecondary = 1;
constexpr UINT8 kIdeMaster = 0;
constexpr UINT8 kIdeSlave = 1;
constexpr UINT16 IdePosition(UINT8 channel, UINT8 device) {
  return static_cast<UINT16>(channel * 2 + device);
}

constexpr UINT16 kAhciMaxPorts = 32;

struct AtaDevice {
  std::shared_ptr<Drive> drive;
  AtaIdentity identity;
  bool atapi = false;  // a packet device (CD/DVD drive) rather than an ATA disk
};

class AtaController {
 public:
  explicit AtaController(AtaControllerMode mode) : mode_(mode) {}

  AtaControllerMode Mode() const { return mode_; }
  // Positions past the controller's range are ignored.
  void Attach(UINT16 position, AtaDevice device) {
    if (position < (mode_ == AtaControllerMode::Ahci ? kAhciMaxPorts : 4))
      devices_[position] = std::move(device);
  }
  void Detach(UINT16 position) { devices_.erase(position); }
  const AtaDevice* DeviceAt(UINT16 position) const {
    auto it = devices_.find(position);
    return it != devices_.end() ? &it->second : nullptr;
  }
  const std::map<UINT16, AtaDevice>& Devices() const { return devices_; }

 private:
  AtaControllerMode mode_;
  std::map<UINT16, AtaDevice> devices_;
};

}  // namespace emulator
