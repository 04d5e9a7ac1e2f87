// One device on an AHCI port or IDE channel as the controller driver
// publishes it: Block I/O over its drive and EFI_DISK_INFO_PROTOCOL with its
// identification data.
//
// Disk Info: Interface is the AHCI or IDE interface GUID; Identify returns
// the 512 bytes of IDENTIFY (DEVICE or PACKET DEVICE); Inquiry returns the
// INQUIRY data of an ATAPI device and EFI_NOT_FOUND for an ATA disk;
// SenseData has none to give (EFI_NOT_FOUND); WhichIde names the channel
// and device of an IDE device and is EFI_UNSUPPORTED on AHCI.
#pragma once

#include <vector>

#include "emulator/devices/ata_controller.h"
#include "emulator/devices/drive_block_io.h"
#include "uefi/protocols/disk_info.h"

namespace emulator {

class AtaDiskDevice {
 public:
  AtaDiskDevice(AtaControllerMode mode, UINT16 position, const AtaDevice& device);
  AtaDiskDevice(const AtaDiskDevice&) = delete;
  AtaDiskDevice& operator=(const AtaDiskDevice&) = delete;

  UINT16 Position() const { return position_; }
  EFI_BLOCK_IO_PROTOCOL* BlockIo() { return block_io_.Protocol(); }
  EFI_DISK_INFO_PROTOCOL* DiskInfo() { return &disk_info_.protocol; }
  void SetHandle(EFI_HANDLE handle) { block_io_.SetHandle(handle); }
  // The node of the device below its controller: Sata(port,0xFFFF,0x0) on
  // AHCI (a directly attached port, no port multiplier), Ata(channel,device,0) on IDE.
  std::vector<UINT8> DeviceNode() const;

 private:
  static EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* InquiryData,
                                   UINT32* InquiryDataSize) noexcept;
  static EFI_STATUS EFIAPI Identify(EFI_DISK_INFO_PROTOCOL* This, VOID* IdentifyData,
                                    UINT32* IdentifyDataSize) noexcept;
  static EFI_STATUS EFIAPI SenseData(EFI_DISK_INFO_PROTOCOL* This, VOID* SenseData, UINT32* SenseDataSize,
                                     UINT8* SenseDataNumber) noexcept;
  static EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL* This, UINT32* IdeChannel,
                                    UINT32* IdeDevice) noexcept;

  AtaControllerMode mode_;
  UINT16 position_;
  bool atapi_;
  IdentifyData identify_;
  InquiryData inquiry_;
  DriveBlockIo block_io_;
  ProtocolRecord<EFI_DISK_INFO_PROTOCOL, AtaDiskDevice> disk_info_;
};

}  // namespace emulator
