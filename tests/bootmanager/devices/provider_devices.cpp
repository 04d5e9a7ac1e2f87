/*
 * Builds fake devices whose firmware protocols are answered by the static functions below. A
 * builder method fills a structure, points its protocol at those functions, adds the protocol's
 * address to the device tree under a path, and keeps the structure in a vector of owning pointers.
 * The functions get back from `This` to the structure by a cast, so the protocol must stay its
 * first member. Growing a vector moves only the pointers, so the addresses in the tree and the
 * references handed out hold until this object is destroyed.
 */
#include "tests/bootmanager/devices/provider_devices.h"

#include <cstring>

#include "emulator/devicepath/device_path_text.h"
#include "tests/support/test_platform.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/pxe_base_code.h"
#include "uefi/protocols/simple_network.h"

namespace provider_test {
namespace {

namespace pb = emulator::path_bytes;

constexpr UINT8 kPeripheralDirectAccess = 0x00;
constexpr UINT8 kPeripheralCdDvd = 0x05;

// Copies the whole 512-byte block or nothing: a smaller buffer is refused and `*size` keeps its
// value. A drive marked `identify_fails` reports a device error before the buffer is looked at.
EFI_STATUS EFIAPI Identify(EFI_DISK_INFO_PROTOCOL* This, VOID* data, UINT32* size) {
  auto* disk = reinterpret_cast<DiskInfo*>(This);
  if (disk->identify_fails) return EFI_DEVICE_ERROR;
  if (*size < disk->identify.size()) return EFI_BUFFER_TOO_SMALL;
  std::memcpy(data, disk->identify.data(), disk->identify.size());
  *size = static_cast<UINT32>(disk->identify.size());
  return EFI_SUCCESS;
}

// Unlike Identify, cuts the answer to the buffer: a caller that passes 5 gets the first 5 of the
// 36 bytes, while one that passes 96 gets 36 and sees `*size` lowered to 36.
EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* data, UINT32* size) {
  auto* disk = reinterpret_cast<DiskInfo*>(This);
  const UINT32 count = std::min<UINT32>(*size, static_cast<UINT32>(disk->inquiry.size()));
  std::memcpy(data, disk->inquiry.data(), count);
  *size = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                UINTN count, VOID* buffer) {
  // Only byte-wide reads are served, so `count` is also the number of bytes. Offset 0xFF with a
  // count of 1 is the last one that fits; a count of 2 would end at 257 and is refused.
  if (width != EfiPciIoWidthUint8 || offset + count > 256) return EFI_UNSUPPORTED;
  std::memcpy(buffer, reinterpret_cast<PciDevice*>(This)->config.data() + offset, count);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockRead(EFI_BLOCK_IO_PROTOCOL* This, UINT32, EFI_LBA lba, UINTN size, VOID* buffer) {
  auto* device = reinterpret_cast<boot_test::BlockDevice*>(This);
  // Counted before the checks, so failed attempts are included in `reads`.
  ++device->reads;
  if (!device->media.MediaPresent) return EFI_NO_MEDIA;
  // Only the first block has contents. A read of any other block, or of more bytes than `block0`
  // holds, fails like a bad disk.
  if (lba != 0 || size > device->block0.size()) return EFI_DEVICE_ERROR;
  std::memcpy(buffer, device->block0.data(), size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbDeviceDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_DESCRIPTOR* out) {
  *out = reinterpret_cast<boot_test::UsbDevice*>(This)->device;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbInterfaceDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_INTERFACE_DESCRIPTOR* out) {
  *out = reinterpret_cast<boot_test::UsbDevice*>(This)->interface;
  return EFI_SUCCESS;
}

// String 1 is the manufacturer, string 2 the product (kept in `serial`).
EFI_STATUS EFIAPI UsbString(EFI_USB_IO_PROTOCOL* This, UINT16 language, UINT8 index, CHAR16** text) {
  auto* usb = reinterpret_cast<boot_test::UsbDevice*>(This);
  // 0x0409 is US English, the one language the device has strings for.
  if (language != 0x0409 || (index != 1 && index != 2)) return EFI_NOT_FOUND;
  const std::u16string value = index == 1 ? u"Vyl" : usb->serial;
  *text = static_cast<CHAR16*>(emulator::AllocateCopyPool(value.c_str(), (value.size() + 1) * sizeof(CHAR16)));
  return *text != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace

ProviderDevices::ProviderDevices(boot_test::DeviceTree& tree) : tree_(tree) {}

ProviderDevices::~ProviderDevices() = default;

void ProviderDevices::Pci(const std::string& path, UINT8 baseClass, UINT8 subClass) {
  auto device = std::make_unique<PciDevice>();
  // In PCI configuration space the sub-class is byte 0x0A and the base class byte 0x0B. The rest
  // stays zero, including the programming interface at 0x09.
  device->config[0x0A] = subClass;
  device->config[0x0B] = baseClass;
  device->protocol.Pci.Read = PciConfigRead;
  tree_.Add(path, {{EFI_PCI_IO_PROTOCOL_GUID, &device->protocol}});
  pci_.push_back(std::move(device));
}

DiskInfo& ProviderDevices::AtaDrive(const std::string& path, const std::string& model, bool removable,
                                    bool mediaPresent) {
  auto disk = std::make_unique<DiskInfo>();
  std::string padded = model;
  // Pads a short model with spaces and also cuts one that is longer than 40 characters.
  padded.resize(40, ' ');
  // Two characters per word, the first in the high byte.
  for (size_t i = 0; i < 40; i += 2) {
    // The model number fills words 27 to 46 of the IDENTIFY data, which are bytes 54 to 93. For
    // "WDC" the 'D' goes to byte 54 and the 'W' to byte 55, so a reader must swap each pair to get
    // the text back.
    disk->identify[54 + i] = static_cast<UINT8>(padded[i + 1]);
    disk->identify[54 + i + 1] = static_cast<UINT8>(padded[i]);
  }
  // The first INQUIRY byte is the peripheral type. It is what makes a removable drive here a CD
  // drive and not a disk.
  disk->inquiry[0] = removable ? kPeripheralCdDvd : kPeripheralDirectAccess;
  disk->protocol.Identify = Identify;
  disk->protocol.Inquiry = Inquiry;
  auto block = std::make_unique<boot_test::BlockDevice>();
  block->media.BlockSize = 512;
  block->media.MediaPresent = mediaPresent;
  block->media.RemovableMedia = removable;
  block->block0.assign(512, 0);
  block->protocol.Media = &block->media;
  block->protocol.ReadBlocks = BlockRead;
  tree_.Add(path, {{EFI_BLOCK_IO_PROTOCOL_GUID, &block->protocol}, {EFI_DISK_INFO_PROTOCOL_GUID, &disk->protocol}});
  blocks_.push_back(std::move(block));
  disks_.push_back(std::move(disk));
  return *disks_.back();
}

boot_test::BlockDevice& ProviderDevices::UsbStick(const std::string& path, UsbKind kind,
                                                  const std::u16string& product) {
  auto usb = std::make_unique<boot_test::UsbDevice>();
  // These indexes must match the ones UsbString answers: 1 for the manufacturer and 2 for the
  // product.
  usb->device.StrManufacturer = 1;
  usb->device.StrProduct = 2;
  usb->serial = product;
  usb->interface.InterfaceClass = 0x08;
  // Class 0x08 is USB mass storage. Sub-class 0x04 is the UFI floppy command set and 0x06 the SCSI
  // transparent one, so a hard disk and a CD differ only in the INQUIRY type set below.
  usb->interface.InterfaceSubClass = kind == UsbKind::UfiFloppy ? 0x04 : 0x06;
  usb->protocol.UsbGetDeviceDescriptor = UsbDeviceDescriptor;
  usb->protocol.UsbGetInterfaceDescriptor = UsbInterfaceDescriptor;
  usb->protocol.UsbGetStringDescriptor = UsbString;
  auto disk = std::make_unique<DiskInfo>();
  const bool cd = kind == UsbKind::CdDvd || kind == UsbKind::CdDvdEmpty;
  disk->inquiry[0] = cd ? kPeripheralCdDvd : kPeripheralDirectAccess;
  disk->protocol.Inquiry = Inquiry;
  disk->protocol.Identify = Identify;
  // IDENTIFY is an ATA command that this device refuses, so a name for it has to come from the USB
  // strings.
  disk->identify_fails = true;
  auto block = std::make_unique<boot_test::BlockDevice>();
  block->media.BlockSize = 512;
  // The empty CD drive still has Block I/O, but its reads end in EFI_NO_MEDIA.
  block->media.MediaPresent = kind != UsbKind::CdDvdEmpty;
  block->media.RemovableMedia = true;
  block->block0.assign(512, 0);
  block->protocol.Media = &block->media;
  block->protocol.ReadBlocks = BlockRead;
  tree_.Add(path, {{EFI_USB_IO_PROTOCOL_GUID, &usb->protocol},
                   {EFI_BLOCK_IO_PROTOCOL_GUID, &block->protocol},
                   {EFI_DISK_INFO_PROTOCOL_GUID, &disk->protocol}});
  usb_.push_back(std::move(usb));
  disks_.push_back(std::move(disk));
  blocks_.push_back(std::move(block));
  return *blocks_.back();
}

std::string ProviderDevices::NetworkCard(const std::string& pciPath, const std::string& mac, bool uefiStack,
                                         bool ipv6) {
  // Class 0x02 with sub-class 0x00 is an Ethernet controller. Without a UEFI stack this PCI device
  // is all that is added.
  Pci(pciPath, 0x02, 0x00);
  if (!uefiStack) return pciPath;
  const std::string macPath = pciPath + "/MAC(" + mac + ",0x0)";
  const std::string ipPath = macPath + (ipv6 ? "/IPv6(::)" : "/IPv4(0.0.0.0)");
  // The stack's protocols are only located, never called.
  for (int i = 0; i < 3; ++i) markers_.push_back(std::make_unique<std::array<UINT8, 16>>());
  // Taken after the three additions, so the last three markers belong to this card: a second card
  // has n = 6 and uses 3, 4 and 5. Each protocol gets an address of its own.
  const size_t n = markers_.size();
  tree_.Add(macPath, {{EFI_SIMPLE_NETWORK_PROTOCOL_GUID, markers_[n - 3].get()}});
  tree_.Add(ipPath, {{EFI_PXE_BASE_CODE_PROTOCOL_GUID, markers_[n - 2].get()},
                     {EFI_LOAD_FILE_PROTOCOL_GUID, markers_[n - 1].get()}});
  // The text the platform's service gives back for the path.
  auto text = emulator::DevicePathToText(boot_test::PathOf(ipPath), false, true);
  return std::string(text->begin(), text->end());
}

void ProviderDevices::UsbHostController(const std::string& path, UINT16 majorRevision) {
  // All other members of the protocol stay zero, so only the revision can be used.
  auto host = std::make_unique<EFI_USB2_HC_PROTOCOL>();
  host->MajorRevision = majorRevision;
  tree_.Add(path, {{EFI_USB2_HC_PROTOCOL_GUID, host.get()}});
  hosts_.push_back(std::move(host));
}

void ProviderDevices::BbsEntry(const std::string& path, UINT8 bbsClass, UINT16 deviceType, const char* description) {
  emulator::BbsDevice entry;
  entry.path = boot_test::PathOf(path);
  entry.bbs_class = bbsClass;
  entry.device_type = deviceType;
  if (description != nullptr) entry.description = description;
  // Only records the entry in the model; publishing it is left to InstallLegacyBios.
  Csm().AddBbsEntry(entry);
}

void ProviderDevices::InstallLegacyBios() { Csm().Install(); }

emulator::CsmModel& ProviderDevices::Csm() {
  if (!csm_) csm_ = std::make_unique<emulator::CsmModel>();
  return *csm_;
}

}  // namespace provider_test
