// One USB mass-storage device as its driver serves it: SCSI commands over
// Bulk-Only Transport on the interface's bulk endpoints, and on the
// interface's handle Block I/O, Disk Info (USB interface, INQUIRY data) and
// USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL.
//
// Every Block I/O access first asks the device whether its medium is ready
// (TEST UNIT READY, REQUEST SENSE on failure): a unit attention or a medium
// that came or went reloads the capacity, bumps MediaId, reinstalls Block
// I/O so that the drivers above start over, and answers EFI_MEDIA_CHANGED
// (EFI_NO_MEDIA when the medium is gone), once.
#pragma once

#include <span>
#include <string>

#include "emulator/devices/ata_identify.h"
#include "emulator/devices/driver_support.h"
#include "protocols/usb_mass_storage_info.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/usb_io.h"

namespace emulator {

class UsbMassStorageDevice {
 public:
  UsbMassStorageDevice(EFI_USB_IO_PROTOCOL* usb_io, UINT8 bulk_in, UINT8 bulk_out, UINT8 sub_class);
  UsbMassStorageDevice(const UsbMassStorageDevice&) = delete;
  UsbMassStorageDevice& operator=(const UsbMassStorageDevice&) = delete;

  // INQUIRY, the medium's capacity and the device name; false when the device does not answer.
  bool Initialize();
  // Installs the protocols on `handle`, the interface's handle.
  EFI_STATUS Install(EFI_HANDLE handle);
  EFI_STATUS Uninstall();

  EFI_BLOCK_IO_PROTOCOL* BlockIo() { return &block_io_.protocol; }

 private:
  enum class ScsiResult { Good, CheckCondition, Failed };
  struct Sense {
    UINT8 key = 0;
    UINT8 asc = 0;
  };

  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN ExtendedVerification) noexcept;
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                      UINTN BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                       UINTN BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* InquiryData,
                                   UINT32* InquiryDataSize) noexcept;
  static EFI_STATUS EFIAPI Identify(EFI_DISK_INFO_PROTOCOL* This, VOID* IdentifyData,
                                    UINT32* IdentifyDataSize) noexcept;
  static EFI_STATUS EFIAPI SenseData(EFI_DISK_INFO_PROTOCOL* This, VOID* SenseData, UINT32* SenseDataSize,
                                     UINT8* SenseDataNumber) noexcept;
  static EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL* This, UINT32* IdeChannel,
                                    UINT32* IdeDevice) noexcept;

  // One command through Bulk-Only Transport; `*length` is the data length
  // asked for, and what moved once it returns.
  ScsiResult Command(std::span<const UINT8> cdb, EFI_USB_DATA_DIRECTION direction, VOID* data,
                     UINT32* length);
  Sense RequestSense();
  void ResetRecovery();
  // Reads capacity and write protection into the media record.
  bool LoadMedia();
  // EFI_SUCCESS when the medium is the one Media describes; otherwise the
  // status that reports the change, after Media and the handle are updated.
  EFI_STATUS DetectMediaChange();
  EFI_STATUS Transfer(bool write, UINT32 media_id, EFI_LBA lba, UINTN size, VOID* buffer);
  // The manufacturer and product strings, into name_.
  void ReadDeviceName();

  EFI_USB_IO_PROTOCOL* usb_io_;
  UINT8 bulk_in_;
  UINT8 bulk_out_;
  UINT32 tag_ = 0;
  InquiryData inquiry_{};
  std::u16string name_;
  EFI_HANDLE handle_ = nullptr;
  EFI_BLOCK_IO_MEDIA media_{};
  ProtocolRecord<EFI_BLOCK_IO_PROTOCOL, UsbMassStorageDevice> block_io_;
  ProtocolRecord<EFI_DISK_INFO_PROTOCOL, UsbMassStorageDevice> disk_info_;
  USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL info_{};
};

}  // namespace emulator
