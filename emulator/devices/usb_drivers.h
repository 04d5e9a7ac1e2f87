// The USB drivers of the emulated board, installed together: host
// controllers, the bus, mass storage and keyboards. Their hardware comes
// from the board; the PCI host (pci_host.h) must exist for them to find the
// controllers, and the storage drivers (storage_drivers.h) for partitions
// and files on USB media.
#pragma once

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/usb_bus_driver.h"
#include "emulator/devices/usb_host_controller_driver.h"
#include "emulator/devices/usb_keyboard_driver.h"
#include "emulator/devices/usb_mass_storage_driver.h"

namespace emulator {

class UsbDrivers {
 public:
  explicit UsbDrivers(BoardHardware& board) : host_controllers_(board) {
    host_controllers_.Install();
    bus_.Install();
    mass_storage_.Install();
    keyboard_.Install();
  }

  UsbHostControllerDriver& HostControllers() { return host_controllers_; }
  UsbBusDriver& Bus() { return bus_; }
  UsbMassStorageDriver& MassStorage() { return mass_storage_; }
  UsbKeyboardDriver& Keyboards() { return keyboard_; }

 private:
  // Destroyed top down: class drivers first, host controllers last.
  UsbHostControllerDriver host_controllers_;
  UsbBusDriver bus_;
  UsbMassStorageDriver mass_storage_;
  UsbKeyboardDriver keyboard_;
};

}  // namespace emulator
