/*
 * Acts as the device end of Bulk-Only Transport and runs SCSI commands against the medium in
 * drive_. phase_ steers each Bulk call: a command block goes to TakeCommand, data moves through
 * data_, and a status block closes the exchange and returns to Phase::Command. Commands without
 * outgoing data run in Execute as soon as they arrive; those with outgoing data wait for
 * FinishWrite. A failure is kept as sense data that the host collects with REQUEST SENSE.
 */
#include "emulator/devices/usb_mass_storage_model.h"

#include <algorithm>
#include <cstring>

#include "emulator/devices/scsi.h"

namespace emulator {
namespace {

UsbDeviceLayout SpecFor(const UsbMassStorageIdentity& identity) {
  UsbDeviceLayout layout;
  layout.vendor_id = identity.vendor_id;
  layout.product_id = identity.product_id;
  layout.manufacturer = identity.manufacturer;
  layout.product = identity.product;
  layout.serial = identity.serial;
  layout.interfaces.push_back({scsi::kMassStorageClass,
                             identity.sub_class,
                             scsi::kProtocolBulkOnly,
                             {{UsbMassStorageModel::kBulkIn, USB_ENDPOINT_BULK, 512},
                              {UsbMassStorageModel::kBulkOut, USB_ENDPOINT_BULK, 512}},
                             {}});
  return layout;
}

}  // namespace

// inquiry_ is built from drive_, because the parameter has been moved from by then. So drive_ must
// not be null and must be initialized before inquiry_.
UsbMassStorageModel::UsbMassStorageModel(std::shared_ptr<Drive> drive, const UsbMassStorageIdentity& identity)
    : UsbDeviceModel(SpecFor(identity)),
      drive_(std::move(drive)),
      inquiry_(ScsiInquiryData(identity.peripheral_type, drive_->IsRemovable(), identity.vendor,
                               identity.model, identity.revision)) {}

// Drops any command in progress by going back to Phase::Command; the sense data is left as it is.
void UsbMassStorageModel::Reset() {
  UsbDeviceModel::Reset();
  phase_ = Phase::Command;
}

UINT32 UsbMassStorageModel::ClassRequest(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data,
                                         UINTN* length) {
  if (request.Request == scsi::kBulkOnlyReset) {
    phase_ = Phase::Command;
    *length = 0;
    return EFI_USB_NOERROR;
  }
  if (request.Request == scsi::kGetMaxLun && *length >= 1 && !data.empty()) {
    data[0] = 0;  // one logical unit
    *length = 1;
    return EFI_USB_NOERROR;
  }
  return EFI_USB_ERR_STALL;
}

// Only marks the command as failed. The status reaches the host in the CSW, and the sense data
// outlives the command so that a later REQUEST SENSE can fetch it.
void UsbMassStorageModel::Fail(UINT8 key, UINT8 asc) {
  status_ = scsi::kCswFailed;
  sense_key_ = key;
  sense_asc_ = asc;
}

// A change is reported before the medium is looked at, so the host hears of a removal first as a
// unit attention and then, on its next try, as no medium.
bool UsbMassStorageModel::MediumReady() {
  if (drive_->TakeChange()) {
    Fail(scsi::kSenseUnitAttention, scsi::kAscMediumMayHaveChanged);
    return false;
  }
  if (drive_->Medium() == nullptr) {
    Fail(scsi::kSenseNotReady, scsi::kAscMediumNotPresent);
    return false;
  }
  return true;
}

UINT32 UsbMassStorageModel::Bulk(UINT8 endpoint, std::span<UINT8> data, UINTN* length) {
  if (!EndpointUsable(endpoint)) return EFI_USB_ERR_STALL;
  if (endpoint == kBulkOut) {
    if (phase_ == Phase::Command) return TakeCommand(data.first(std::min<UINTN>(*length, data.size())));
    if (phase_ != Phase::DataOut) return EFI_USB_ERR_STALL;
    // Never takes more than the command block announced. With expected_ 1024, two transfers of 512
    // bytes fill data_, and the second one triggers FinishWrite.
    UINTN count = std::min<UINTN>({*length, data.size(), expected_ - data_.size()});
    data_.insert(data_.end(), data.begin(), data.begin() + count);
    *length = count;
    if (data_.size() == expected_) FinishWrite();
    return EFI_USB_NOERROR;
  }
  if (phase_ == Phase::DataIn) {
    UINTN count = std::min<UINTN>({*length, data.size(), data_.size() - data_offset_});
    std::memcpy(data.data(), data_.data() + data_offset_, count);
    data_offset_ += count;
    *length = count;
    // A short answer ends the data stage; the host reads the status next.
    if (data_offset_ == data_.size()) phase_ = Phase::Status;
    return EFI_USB_NOERROR;
  }
  if (phase_ != Phase::Status || *length < scsi::kCswLength || data.size() < scsi::kCswLength)
    return EFI_USB_ERR_STALL;
  UINT8* csw = data.data();
  scsi::PutLe32(csw, scsi::kCswSignature);
  scsi::PutLe32(csw + 4, tag_);
  // The CSW carries the residue, the bytes announced but not moved. A host that asks READ CAPACITY
  // for 12 bytes gets 8 and reads a residue of 4.
  UINT32 moved = data_in_ ? static_cast<UINT32>(data_offset_) : static_cast<UINT32>(data_.size());
  scsi::PutLe32(csw + 8, expected_ > moved ? expected_ - moved : 0);
  csw[12] = status_;
  *length = scsi::kCswLength;
  phase_ = Phase::Command;
  return EFI_USB_NOERROR;
}

UINT32 UsbMassStorageModel::TakeCommand(std::span<const UINT8> cbw) {
  if (cbw.size() != scsi::kCbwLength || scsi::Le32(cbw.data()) != scsi::kCbwSignature)
    return EFI_USB_ERR_STALL;
  UINT8 command_length = cbw[14] & 0x1F;
  // A rejected block leaves phase_ at Phase::Command, so the device still waits for a valid one.
  if (command_length == 0 || command_length > 16) return EFI_USB_ERR_STALL;
  tag_ = scsi::Le32(cbw.data() + 4);
  expected_ = scsi::Le32(cbw.data() + 8);
  data_in_ = (cbw[12] & scsi::kCbwDataIn) != 0;
  command_.assign(cbw.begin() + 15, cbw.begin() + 15 + command_length);
  // Padding to 16 bytes lets Execute and FinishWrite read fields up to byte 8 even when the
  // command was shorter.
  command_.resize(16, 0);
  data_.clear();
  data_offset_ = 0;
  status_ = scsi::kCswPassed;
  // With outgoing data the command cannot run yet; it waits in Phase::DataOut until Bulk has
  // collected expected_ bytes.
  if (data_in_ || expected_ == 0) {
    Execute();
    // The device sends no more than the host asked for.
    if (data_.size() > expected_) data_.resize(expected_);
    phase_ = data_in_ && !data_.empty() ? Phase::DataIn : Phase::Status;
  } else {
    phase_ = Phase::DataOut;
  }
  return EFI_USB_NOERROR;
}

void UsbMassStorageModel::Execute() {
  const UINT8* cb = command_.data();
  switch (cb[0]) {
    case scsi::kInquiry:
      data_.assign(inquiry_.begin(), inquiry_.end());
      data_.resize(std::min<UINTN>(data_.size(), cb[4]));
      return;
    case scsi::kRequestSense:
      data_.assign(scsi::kRequestSenseLength, 0);
      data_[0] = 0x70;  // current error, fixed format
      data_[2] = sense_key_;
      data_[7] = static_cast<UINT8>(scsi::kRequestSenseLength - 8);
      data_[12] = sense_asc_;
      data_.resize(std::min<UINTN>(data_.size(), cb[4]));
      // Sense data is reported once: a second REQUEST SENSE without a new failure returns key 0.
      sense_key_ = sense_asc_ = 0;
      return;
    case scsi::kTestUnitReady:
      MediumReady();
      return;
    case scsi::kStartStopUnit:
    case scsi::kPreventAllowMediumRemoval:
      return;
    case scsi::kModeSense6: {
      if (!MediumReady()) return;
      data_.assign(4, 0);
      // The length byte does not count itself, so a 4-byte header says 3.
      data_[0] = 3;
      data_[2] = drive_->Medium()->ReadOnly() ? 0x80 : 0x00;  // write protect
      data_.resize(std::min<UINTN>(data_.size(), cb[4]));
      return;
    }
    case scsi::kReadCapacity10: {
      if (!MediumReady()) return;
      const DiskImage& medium = *drive_->Medium();
      data_.assign(8, 0);
      UINT64 last = medium.BlockCount() - 1;
      // The command reports the last block, not the count: 2097152 blocks give 2097151. The field
      // has 32 bits, and a larger value is reported as 0xFFFFFFFF.
      scsi::PutBe32(data_.data(), last > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<UINT32>(last));
      scsi::PutBe32(data_.data() + 4, medium.BlockSize());
      return;
    }
    case scsi::kRead10: {
      if (!MediumReady()) return;
      const DiskImage& medium = *drive_->Medium();
      UINT64 lba = scsi::Be32(cb + 2);
      UINT64 count = scsi::Be16(cb + 7);
      // The first test keeps the subtraction from wrapping. On a medium of 100 blocks, lba 98 with
      // count 4 fails because only 2 blocks are left.
      if (lba > medium.BlockCount() || count > medium.BlockCount() - lba)
        return Fail(scsi::kSenseIllegalRequest, scsi::kAscLbaOutOfRange);
      data_.resize(count * medium.BlockSize());
      medium.ReadBlocks(lba, count, data_.data());
      return;
    }
    case scsi::kWrite10:
      // Without data the write has nothing to do; with data it runs in FinishWrite.
      if (expected_ == 0) MediumReady();
      return;
    default:
      Fail(scsi::kSenseIllegalRequest, scsi::kAscInvalidCommand);
  }
}

void UsbMassStorageModel::FinishWrite() {
  // Set first so that each return below, failed or not, leads the host to the status stage.
  phase_ = Phase::Status;
  const UINT8* cb = command_.data();
  if (cb[0] != scsi::kWrite10) return Fail(scsi::kSenseIllegalRequest, scsi::kAscInvalidCommand);
  if (!MediumReady()) return;
  DiskImage& medium = *drive_->Medium();
  if (medium.ReadOnly()) return Fail(scsi::kSenseDataProtect, scsi::kAscWriteProtected);
  UINT64 lba = scsi::Be32(cb + 2);
  UINT64 count = scsi::Be16(cb + 7);
  // The data must match the block count exactly: 2 blocks of 512 bytes need 1024. Nothing is
  // written before all checks have passed.
  if (lba > medium.BlockCount() || count > medium.BlockCount() - lba ||
      data_.size() != count * medium.BlockSize())
    return Fail(scsi::kSenseIllegalRequest, scsi::kAscLbaOutOfRange);
  medium.WriteBlocks(lba, count, data_.data());
}

}  // namespace emulator
