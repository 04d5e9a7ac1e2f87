// The hardware of one emulated board, as its device drivers find it: the PCI
// functions with their configuration space and option ROM, and what sits
// behind each function (the disks of a SATA controller, the devices on the
// ports of a USB controller, ...), and the directory of the volumes on its
// disks.
//
// A device driver binds to a PCI I/O handle the way real drivers do (by its
// class code), asks the PCI I/O for its location and takes the hardware
// model from the function there:
//
//   BoardHardware board;
//   PciFunction& sata = board.AddPciFunction({0, 0x1F, 2}, PciConfigSpace::Device(...));
//   sata.Attach(std::make_shared<AtaController>(...));
//   ...
//   AtaController* controller = board.FindPciFunction({bus, dev, fn})->Hardware<AtaController>();
//
// The board outlives the emulated drivers that serve it.
#pragma once

#include <any>
#include <compare>
#include <map>
#include <memory>
#include <vector>

#include "emulator/devices/pci_config_space.h"
#include "emulator/devices/volume_directory.h"

namespace emulator {

struct PciLocation {
  UINT8 bus = 0;
  UINT8 device = 0;
  UINT8 function = 0;
  auto operator<=>(const PciLocation&) const = default;
};

class PciFunction {
 public:
  PciFunction(PciLocation location, PciConfigSpace config) : location_(location), config_(config) {}

  PciLocation Location() const { return location_; }
  PciConfigSpace& Config() { return config_; }
  const PciConfigSpace& Config() const { return config_; }

  // The option ROM image the PCI bus driver hands out as RomImage/RomSize.
  const std::vector<UINT8>& OptionRom() const { return option_rom_; }
  void SetOptionRom(std::vector<UINT8> image) { option_rom_ = std::move(image); }

  // One hardware model per function; T names its kind.
  template <typename T>
  void Attach(std::shared_ptr<T> hardware) {
    hardware_ = std::move(hardware);
  }
  // Null when nothing, or something of another kind, is attached.
  template <typename T>
  T* Hardware() const {
    const auto* held = std::any_cast<std::shared_ptr<T>>(&hardware_);
    return held != nullptr ? held->get() : nullptr;
  }

 private:
  PciLocation location_;
  PciConfigSpace config_;
  std::vector<UINT8> option_rom_;
  std::any hardware_;
};

class BoardHardware {
 public:
  // Adds (or replaces) the function at `location`. Function 0 of a device
  // with more than one function gets the multi-function bit, as hardware
  // has it; a test clears it again to model a board that forgot it.
  PciFunction& AddPciFunction(PciLocation location, const PciConfigSpace& config);
  void RemovePciFunction(PciLocation location) { functions_.erase(location); }
  PciFunction* FindPciFunction(PciLocation location);
  const PciFunction* FindPciFunction(PciLocation location) const;
  const std::map<PciLocation, PciFunction>& PciFunctions() const { return functions_; }

  VolumeDirectory& Volumes() { return volumes_; }

 private:
  std::map<PciLocation, PciFunction> functions_;
  VolumeDirectory volumes_;
};

}  // namespace emulator
