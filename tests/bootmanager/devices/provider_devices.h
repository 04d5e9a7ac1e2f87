// Devices of every class the boot option providers look for, on the tree of
// emulated devices: SATA/ATAPI drives with disk information, USB sticks of
// each kind with their descriptors, PCI devices with class codes, network
// cards with and without a UEFI stack, USB host controllers, and the
// emulator's legacy BIOS with its BBS table, whose strings the driver reads
// through its low-memory seam.
//
//   ProviderDevices devices(tree);
//   devices.AtaDrive("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0x0,0x0)", "WDC WD10");
//   devices.UsbStick("PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)", UsbKind::HardDisk);
//   devices.BbsEntry(path, 1, 2, "Legacy disk");
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/bootmanager/boot/device_tree.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/usb2_hc.h"
#include "emulator/legacy/csm_model.h"

namespace provider_test {

enum class UsbKind { HardDisk, CdDvd, CdDvdEmpty, UfiFloppy };

struct DiskInfo {
  EFI_DISK_INFO_PROTOCOL protocol{};
  std::array<UINT8, 512> identify{};
  std::array<UINT8, 36> inquiry{};
  bool identify_fails = false;
};

struct PciDevice {
  EFI_PCI_IO_PROTOCOL protocol{};
  std::array<UINT8, 256> config{};
};

class ProviderDevices {
 public:
  explicit ProviderDevices(boot_test::DeviceTree& tree);
  ~ProviderDevices();

  // A PCI device at the path with base class and sub-class.
  void Pci(const std::string& path, UINT8 baseClass, UINT8 subClass);
  // A SATA or ATA device with Block I/O and disk information whose IDENTIFY
  // model is `model` (padded with spaces to 40 characters).
  DiskInfo& AtaDrive(const std::string& path, const std::string& model, bool removable = false,
                     bool mediaPresent = true);
  // A USB mass-storage device: USB I/O (manufacturer "Vyl", product as given),
  // Block I/O and disk information carrying its SCSI peripheral type.
  boot_test::BlockDevice& UsbStick(const std::string& path, UsbKind kind, const std::u16string& product = u"Stick");
  // A network card at the PCI path: with `uefiStack`, Simple Network on its
  // MAC node and PXE and Load File on the IPv4 or IPv6 node below it.
  std::string NetworkCard(const std::string& pciPath, const std::string& mac, bool uefiStack, bool ipv6 = false);
  // A USB host controller of the given major revision.
  void UsbHostController(const std::string& path, UINT16 majorRevision);
  // A BBS entry for the path; `description` null gives a zero segment.
  void BbsEntry(const std::string& path, UINT8 bbsClass, UINT16 deviceType, const char* description);
  // Publishes the legacy BIOS, its BBS device-path table and legacy region.
  void InstallLegacyBios();
  // The legacy BIOS model, made at first use.
  emulator::CsmModel& Csm();

 private:
  boot_test::DeviceTree& tree_;
  std::vector<std::unique_ptr<DiskInfo>> disks_;
  std::vector<std::unique_ptr<PciDevice>> pci_;
  std::vector<std::unique_ptr<EFI_USB2_HC_PROTOCOL>> hosts_;
  std::vector<std::unique_ptr<std::array<UINT8, 16>>> markers_;
  std::vector<std::unique_ptr<boot_test::UsbDevice>> usb_;
  std::vector<std::unique_ptr<boot_test::BlockDevice>> blocks_;
  std::vector<std::u16string> strings_;
  std::unique_ptr<emulator::CsmModel> csm_;
};

}  // namespace provider_test
