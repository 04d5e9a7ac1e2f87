/*
 * Builds a drive's identification data once, in the constructor, and serves it afterwards through
 * the Disk Info callbacks. Those are static functions that receive only the protocol pointer, so
 * the ones that need the object get it back through the owner stored beside the protocol. One
 * position number says where the device sits: the port on AHCI, channel times two plus device on
 * IDE.
 */
#include "emulator/devices/ata_disk_device.h"

#include <cstring>

#include "emulator/core/path_bytes.h"

namespace emulator {
namespace {

AtaDiskDevice* Device(EFI_DISK_INFO_PROTOCOL* This) { return OwnerOf<AtaDiskDevice>(This); }

constexpr UINT32 kCdBlockSize = 2048;
// Port multiplier port number of a device attached straight to its HBA port.
constexpr UINT16 kNoPortMultiplier = 0xFFFF;

// Copies `data` out when the caller's buffer holds it, else says how much it needs.
EFI_STATUS CopyOut(const UINT8* data, UINT32 size, VOID* buffer, UINT32* buffer_size) {
  if (buffer_size == nullptr) return EFI_INVALID_PARAMETER;
  // A null buffer counts as too small, so a caller can pass null, learn the size (36 for INQUIRY,
  // 512 for IDENTIFY) and call again.
  if (*buffer_size < size || buffer == nullptr) {
    *buffer_size = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, data, size);
  *buffer_size = size;
  return EFI_SUCCESS;
}

// INQUIRY names a vendor and a product; an ATA model string carries both,
// the vendor as its first word.
void SplitModel(const std::string& model, std::string* vendor, std::string* product) {
  // Only the first space splits: "EMULATED HARDDISK" gives "EMULATED" and "HARDDISK". A model
  // without a space is all vendor, and the empty product becomes spaces in the INQUIRY data.
  size_t space = model.find(' ');
  *vendor = space == std::string::npos ? model : model.substr(0, space);
  *product = space == std::string::npos ? "" : model.substr(space + 1);
}

}  // namespace

AtaDiskDevice::AtaDiskDevice(AtaControllerMode mode, UINT16 position, const AtaDevice& device)
    : mode_(mode),
      position_(position),
      atapi_(device.atapi),
      block_io_(device.drive, device.atapi ? kCdBlockSize : 512) {
  const DiskImage* medium = device.drive->Medium();
  // A drive without a medium reports 0 sectors. A partial sector at the end is not counted: 1300
  // bytes give 2.
  UINT64 sectors = medium != nullptr ? medium->ByteSize() / 512 : 0;
  identify_ = atapi_ ? AtapiIdentifyPacketDevice(device.identity)
                     : AtaIdentifyDevice(device.identity, sectors, device.drive->IsRemovable());
  std::string vendor, product;
  SplitModel(device.identity.model, &vendor, &product);
  inquiry_ = ScsiInquiryData(atapi_ ? kScsiCdRom : kScsiDirectAccess, device.drive->IsRemovable(), vendor,
                             product, device.identity.firmware);

  // The callbacks reach this object through the address kept here; a copied record would still
  // lead to the original, so the class forbids copying.
  disk_info_.owner = this;
  disk_info_.protocol.Interface =
      mode == AtaControllerMode::Ahci ? EFI_DISK_INFO_AHCI_INTERFACE_GUID : EFI_DISK_INFO_IDE_INTERFACE_GUID;
  disk_info_.protocol.Inquiry = Inquiry;
  disk_info_.protocol.Identify = Identify;
  disk_info_.protocol.SenseData = SenseData;
  disk_info_.protocol.WhichIde = WhichIde;
}

std::vector<UINT8> AtaDiskDevice::DeviceNode() const {
  if (mode_ == AtaControllerMode::Ahci) {
    SATA_DEVICE_PATH node{};
    node.HBAPortNumber = position_;
    node.PortMultiplierPortNumber = kNoPortMultiplier;
    node.Lun = 0;
    // Type and subtype go in as arguments, so only the fields behind the header are passed as
    // data.
    return path_bytes::Node(MESSAGING_DEVICE_PATH, MSG_SATA_DP, &node.HBAPortNumber,
                            sizeof(node) - sizeof(node.Header));
  }
  ATAPI_DEVICE_PATH node{};
  // Position 3 gives channel 1, device 1: the secondary slave.
  node.PrimarySecondary = static_cast<UINT8>(position_ / 2);
  node.SlaveMaster = static_cast<UINT8>(position_ % 2);
  node.Lun = 0;
  return path_bytes::Node(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, &node.PrimarySecondary,
                          sizeof(node) - sizeof(node.Header));
}

EFI_STATUS EFIAPI AtaDiskDevice::Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* InquiryData,
                                         UINT32* InquiryDataSize) noexcept {
  AtaDiskDevice* device = Device(This);
  // inquiry_ is filled for ATA disks too; this test is what withholds it.
  if (!device->atapi_) return EFI_NOT_FOUND;
  return CopyOut(device->inquiry_.data(), device->inquiry_.size(), InquiryData, InquiryDataSize);
}

EFI_STATUS EFIAPI AtaDiskDevice::Identify(EFI_DISK_INFO_PROTOCOL* This, VOID* IdentifyData,
                                          UINT32* IdentifyDataSize) noexcept {
  AtaDiskDevice* device = Device(This);
  return CopyOut(device->identify_.data(), device->identify_.size(), IdentifyData, IdentifyDataSize);
}

EFI_STATUS EFIAPI AtaDiskDevice::SenseData(EFI_DISK_INFO_PROTOCOL*, VOID*, UINT32*, UINT8*) noexcept {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI AtaDiskDevice::WhichIde(EFI_DISK_INFO_PROTOCOL* This, UINT32* IdeChannel,
                                          UINT32* IdeDevice) noexcept {
  AtaDiskDevice* device = Device(This);
  // The mode is tested first, so on AHCI even null pointers get EFI_UNSUPPORTED.
  if (device->mode_ != AtaControllerMode::Ide) return EFI_UNSUPPORTED;
  if (IdeChannel == nullptr || IdeDevice == nullptr) return EFI_INVALID_PARAMETER;
  *IdeChannel = device->position_ / 2;
  *IdeDevice = device->position_ % 2;
  return EFI_SUCCESS;
}

}  // namespace emulator
