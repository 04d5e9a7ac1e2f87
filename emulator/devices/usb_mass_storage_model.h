// An emulated USB mass-storage device (stick, card reader, USB CD drive):
// Bulk-Only Transport on a bulk OUT endpoint 0x02 and a bulk IN endpoint
// 0x81, carrying SCSI commands to one logical unit over a Drive.
//
// It keeps sense data as a device does: a media change latched by the drive
// answers the next medium command with CHECK CONDITION and UNIT ATTENTION
// (medium may have changed), an empty drive with NOT READY (medium not
// present), a write to read-only media with DATA PROTECT.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/devices/ata_identify.h"
#include "emulator/devices/drive.h"
#include "emulator/devices/usb_device_model.h"

namespace emulator {

struct UsbMassStorageIdentity {
  UINT16 vendor_id = 0x0781;
  UINT16 product_id = 0x5567;
  std::u16string manufacturer = u"Emulated";
  std::u16string product = u"USB Flash Disk";
  std::u16string serial = u"4C530001230101";
  UINT8 sub_class = 0x06;                     // SCSI transparent command set
  UINT8 peripheral_type = kScsiDirectAccess;  // kScsiCdRom for a USB CD drive
  std::string vendor = "Emulated";            // INQUIRY
  std::string model = "USB Flash Disk";
  std::string revision = "1.00";
};

class UsbMassStorageModel : public UsbDeviceModel {
 public:
  static constexpr UINT8 kBulkOut = 0x02;
  static constexpr UINT8 kBulkIn = 0x81;

  UsbMassStorageModel(std::shared_ptr<Drive> drive, const UsbMassStorageIdentity& identity = {});

  void Reset() override;
  UINT32 Bulk(UINT8 endpoint, std::span<UINT8> data, UINTN* length) override;

 protected:
  UINT32 ClassRequest(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data, UINTN* length) override;

 private:
  enum class Phase { Command, DataIn, DataOut, Status };

  UINT32 TakeCommand(std::span<const UINT8> cbw);
  // Runs the command in command_; data-in commands leave their data in data_.
  void Execute();
  void FinishWrite();
  bool MediumReady();  // sets the sense data when it is not
  void Fail(UINT8 key, UINT8 asc);

  std::shared_ptr<Drive> drive_;
  InquiryData inquiry_;
  Phase phase_ = Phase::Command;
  UINT32 tag_ = 0;
  UINT32 expected_ = 0;  // the host's data length
  bool data_in_ = false;
  std::vector<UINT8> command_;
  std::vector<UINT8> data_;
  UINTN data_offset_ = 0;
  UINT8 status_ = 0;
  UINT8 sense_key_ = 0;
  UINT8 sense_asc_ = 0;
};

}  // namespace emulator
