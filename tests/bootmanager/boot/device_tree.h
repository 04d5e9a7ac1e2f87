// A small tree of emulated devices for the connection and boot tests.
//
// The tree starts at a PCI root bridge (PciRoot(0x0), with the root-bridge
// protocol). Devices are declared by their full path text and the protocols
// they will carry; one driver-model driver creates the children of a
// controller when that controller is connected, so a device exists only
// once the path down to it was connected, as on real firmware:
//
//   DeviceTree tree;                                  // after the TestPlatform
//   tree.Add("PciRoot(0x0)/Pci(0x1F,0x2)");
//   auto& disk = tree.AddBlockDevice("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
//   tree.AddFileSystem("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x1234,0x800,0x1000)",
//                      {{u"\\EFI\\BOOT\\BOOTX64.EFI", "OsLoader"}});
//
// File systems hold emulated images by program name (program_image.h); block
// devices answer reads of block 0 from a buffer the test fills.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/usb_io.h"

namespace boot_test {

// Files by name ("\EFI\BOOT\BOOTX64.EFI"), each an emulated image of a program.
using Files = std::vector<std::pair<std::u16string, std::string>>;

struct FileSystem {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol{};
  std::map<std::u16string, std::vector<UINT8>> files;
};

struct BlockDevice {
  EFI_BLOCK_IO_PROTOCOL protocol{};
  EFI_BLOCK_IO_MEDIA media{};
  std::vector<UINT8> block0;
  int media_changed_reads = 0;  // reads that answer EFI_MEDIA_CHANGED before the medium is seen
  int reads = 0;
};

struct UsbDevice {
  EFI_USB_IO_PROTOCOL protocol{};
  EFI_USB_DEVICE_DESCRIPTOR device{};
  EFI_USB_INTERFACE_DESCRIPTOR interface{};
  std::u16string serial;
};

class DeviceTree : public emulator::EmulatedDriver {
 public:
  DeviceTree();
  ~DeviceTree() override;

  // A device at the path with the given protocols (the tree's marker and
  // device path are added).
  void Add(const std::string& path, std::vector<std::pair<EFI_GUID, VOID*>> protocols = {});
  BlockDevice& AddBlockDevice(const std::string& path, bool removable = false);
  FileSystem& AddFileSystem(const std::string& path, const Files& files);
  // A USB device with USB I/O, a block device and any `extra` protocols.
  UsbDevice& AddUsbStick(const std::string& path, UINT16 vendor, UINT16 product, const std::u16string& serial,
                         std::vector<std::pair<EFI_GUID, VOID*>> extra = {});
  // The block device of the last USB stick added.
  BlockDevice& LastUsbBlockDevice() { return *usb_blocks_.back(); }

  EFI_HANDLE RootBridge() const { return root_; }
  // The handle whose device path is the text's exactly; null while it does not exist.
  EFI_HANDLE HandleAt(const std::string& path) const;
  // Connect calls that started this driver on a controller, by path text.
  const std::vector<std::string>& Started() const { return started_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;

 private:
  struct Device {
    emulator::path_bytes::Bytes parent;
    emulator::path_bytes::Bytes node;
    std::vector<std::pair<EFI_GUID, VOID*>> protocols;
  };
  std::vector<const Device*> ChildrenDeclaredFor(EFI_HANDLE controller) const;

  EFI_HANDLE root_ = nullptr;
  UINT8 root_bridge_io_[8] = {};  // stands for the root-bridge protocol; never called
  UINT8 marker_ = 0;
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::unique_ptr<FileSystem>> file_systems_;
  std::vector<std::unique_ptr<BlockDevice>> block_devices_;
  std::vector<std::unique_ptr<UsbDevice>> usb_devices_;
  std::vector<BlockDevice*> usb_blocks_;
  std::vector<std::string> started_;
};

// The text of a handle's device path; empty when it has none.
std::string PathText(EFI_HANDLE handle);
// The device path of a text, as bytes.
emulator::path_bytes::Bytes PathOf(const std::string& text);

}  // namespace boot_test
