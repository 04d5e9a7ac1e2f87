// The storage and USB drivers of the emulated board, installed together:
// the SATA/IDE controller driver, the partition driver and the file-system
// driver (USB joins them in usb_drivers.h). Their hardware comes from the
// board; the PCI host (pci_host.h) must exist for them to find controllers.
//
//   Platform platform;
//   BoardHardware board;
//   BuildReferenceBoardStorage(board, {});
//   PciHost pci(board);
//   StorageDrivers storage(board);
//   bs->ConnectController(pci.RootBridgeHandle(), nullptr, nullptr, true);
#pragma once

#include "emulator/devices/ata_controller_driver.h"
#include "emulator/devices/board_hardware.h"
#include "emulator/devices/partition_driver.h"
#include "emulator/devices/simple_file_system_driver.h"

namespace emulator {

class StorageDrivers {
 public:
  explicit StorageDrivers(BoardHardware& board) : ata_(board), file_system_(board.Volumes()) {
    ata_.Install();
    partitions_.Install();
    file_system_.Install();
  }

  AtaControllerDriver& Ata() { return ata_; }
  PartitionDriver& Partitions() { return partitions_; }
  SimpleFileSystemDriver& FileSystems() { return file_system_; }

 private:
  // Destroyed bottom up: file systems first, controllers last.
  AtaControllerDriver ata_;
  PartitionDriver partitions_;
  SimpleFileSystemDriver file_system_;
};

}  // namespace emulator
