/*
 * Turns Block I/O calls into SCSI commands carried over USB bulk transfers. Initialize must
 * succeed before Install, because it fills the inquiry data, name and media record that the
 * installed protocols expose. Reads and writes go through Transfer, which first calls
 * DetectMediaChange and then issues READ(10) or WRITE(10) in pieces. Command carries each SCSI
 * command and repairs the transport through ResetRecovery when it breaks down, while RequestSense
 * explains a command the device refused. media_ is the shared state: DetectMediaChange and
 * LoadMedia update it, and Transfer checks requests against it.
 */
#include "emulator/devices/usb_mass_storage_device.h"

#include <algorithm>
#include <cstring>

#include "emulator/devices/block_request.h"
#include "emulator/devices/scsi.h"

namespace emulator {
namespace {

UsbMassStorageDevice* FromBlockIo(EFI_BLOCK_IO_PROTOCOL* This) { return OwnerOf<UsbMassStorageDevice>(This); }
UsbMassStorageDevice* FromDiskInfo(EFI_DISK_INFO_PROTOCOL* This) {
  return OwnerOf<UsbMassStorageDevice>(This);
}

// Applies to each bulk or control transfer, not to a whole command: the command, data and status
// stages may together wait 9 seconds.
constexpr UINTN kCommandTimeoutMs = 3000;
// Blocks moved by one READ(10)/WRITE(10): 64 KiB of 512-byte blocks, as drivers split large transfers.
constexpr UINT32 kMaxTransferBytes = 64 * 1024;
// A unit attention is cleared by the next command; a few tries get past it.
constexpr int kReadyTries = 3;

// Translates the reason for a refused read or write. Key 0, which RequestSense returns when it
// gets no usable answer, ends as EFI_DEVICE_ERROR.
EFI_STATUS StatusOfSense(UINT8 key) {
  switch (key) {
    case scsi::kSenseNotReady:
      return EFI_NO_MEDIA;
    case scsi::kSenseUnitAttention:
      return EFI_MEDIA_CHANGED;
    case scsi::kSenseDataProtect:
      return EFI_WRITE_PROTECTED;
    default:
      return EFI_DEVICE_ERROR;
  }
}

}  // namespace

// The records point back at this object and at media_, so it must stay at one address while its
// protocols are installed. BlockSize 512 only holds until Initialize or LoadMedia sets another
// value.
UsbMassStorageDevice::UsbMassStorageDevice(EFI_USB_IO_PROTOCOL* usb_io, UINT8 bulk_in, UINT8 bulk_out,
                                           UINT8 sub_class)
    : usb_io_(usb_io), bulk_in_(bulk_in), bulk_out_(bulk_out) {
  block_io_.owner = this;
  block_io_.protocol.Revision = EFI_BLOCK_IO_PROTOCOL_REVISION3;
  block_io_.protocol.Media = &media_;
  block_io_.protocol.Reset = Reset;
  block_io_.protocol.ReadBlocks = ReadBlocks;
  block_io_.protocol.WriteBlocks = WriteBlocks;
  block_io_.protocol.FlushBlocks = FlushBlocks;
  disk_info_.owner = this;
  disk_info_.protocol.Interface = EFI_DISK_INFO_USB_INTERFACE_GUID;
  disk_info_.protocol.Inquiry = Inquiry;
  disk_info_.protocol.Identify = Identify;
  disk_info_.protocol.SenseData = SenseData;
  disk_info_.protocol.WhichIde = WhichIde;
  info_.InterfaceSubClass = sub_class;
  media_.BlockSize = 512;
  media_.LogicalBlocksPerPhysicalBlock = 1;
}

// Runs the stages of Bulk-Only Transport: command block (CBW), optional data, status (CSW). Failed
// means the transport broke down and ResetRecovery has already run. CheckCondition means the
// transport worked but the device refused the command; RequestSense then gives the reason.
UsbMassStorageDevice::ScsiResult UsbMassStorageDevice::Command(std::span<const UINT8> cdb,
                                                               EFI_USB_DATA_DIRECTION direction, VOID* data,
                                                               UINT32* length) {
  UINT8 cbw[scsi::kCbwLength] = {};
  scsi::PutLe32(cbw, scsi::kCbwSignature);
  // A new tag for each command lets the CSW check below reject a status left over from an earlier
  // one.
  scsi::PutLe32(cbw + 4, ++tag_);
  scsi::PutLe32(cbw + 8, *length);
  cbw[12] = direction == EfiUsbDataIn ? scsi::kCbwDataIn : 0;
  cbw[14] = static_cast<UINT8>(cdb.size());
  std::memcpy(cbw + 15, cdb.data(), std::min<size_t>(cdb.size(), 16));
  UINTN size = sizeof(cbw);
  UINT32 result = 0;
  if (EFI_ERROR(usb_io_->UsbBulkTransfer(usb_io_, bulk_out_, cbw, &size, kCommandTimeoutMs, &result))) {
    ResetRecovery();
    return ScsiResult::Failed;
  }
  if (*length != 0 && direction != EfiUsbNoData) {
    UINTN moved = *length;
    UINT8 endpoint = direction == EfiUsbDataIn ? bulk_in_ : bulk_out_;
    if (EFI_ERROR(usb_io_->UsbBulkTransfer(usb_io_, endpoint, data, &moved, kCommandTimeoutMs, &result))) {
      // A stalled data stage still ends with a status: clear the halt and read it.
      EFI_USB_DEVICE_REQUEST clear = {USB_TARGET_ENDPOINT, USB_REQ_CLEAR_FEATURE, USB_FEATURE_ENDPOINT_HALT,
                                      endpoint, 0};
      usb_io_->UsbControlTransfer(usb_io_, &clear, EfiUsbNoData, kCommandTimeoutMs, nullptr, 0, &result);
      moved = 0;
    }
    *length = static_cast<UINT32>(moved);
  }
  UINT8 csw[scsi::kCswLength] = {};
  size = sizeof(csw);
  // A status that is short, lacks the signature, carries another tag or reports a phase error
  // means that host and device disagree about the current stage, so its result is not used.
  if (EFI_ERROR(usb_io_->UsbBulkTransfer(usb_io_, bulk_in_, csw, &size, kCommandTimeoutMs, &result)) ||
      size != sizeof(csw) || scsi::Le32(csw) != scsi::kCswSignature || scsi::Le32(csw + 4) != tag_ ||
      csw[12] == scsi::kCswPhaseError) {
    ResetRecovery();
    return ScsiResult::Failed;
  }
  return csw[12] == scsi::kCswPassed ? ScsiResult::Good : ScsiResult::CheckCondition;
}

// Keeps the order Bulk-Only Transport prescribes: the class reset, then clearing the halt on bulk
// IN and on bulk OUT. Results are ignored; if the device is still stuck, the next Command reports
// it.
void UsbMassStorageDevice::ResetRecovery() {
  UINT32 result = 0;
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  usb_io_->UsbGetInterfaceDescriptor(usb_io_, &interface);
  EFI_USB_DEVICE_REQUEST reset = {USB_REQ_TYPE_CLASS | USB_TARGET_INTERFACE, scsi::kBulkOnlyReset, 0,
                                  interface.InterfaceNumber, 0};
  usb_io_->UsbControlTransfer(usb_io_, &reset, EfiUsbNoData, kCommandTimeoutMs, nullptr, 0, &result);
  for (UINT8 endpoint : {bulk_in_, bulk_out_}) {
    EFI_USB_DEVICE_REQUEST clear = {USB_TARGET_ENDPOINT, USB_REQ_CLEAR_FEATURE, USB_FEATURE_ENDPOINT_HALT,
                                    endpoint, 0};
    usb_io_->UsbControlTransfer(usb_io_, &clear, EfiUsbNoData, kCommandTimeoutMs, nullptr, 0, &result);
  }
}

UsbMassStorageDevice::Sense UsbMassStorageDevice::RequestSense() {
  UINT8 cdb[6] = {scsi::kRequestSense, 0, 0, 0, scsi::kRequestSenseLength, 0};
  UINT8 data[scsi::kRequestSenseLength] = {};
  UINT32 length = sizeof(data);
  // The fields read are in bytes 2 and 12, hence the minimum of 14. A failed or shorter answer
  // yields key 0, which DetectMediaChange does not take for a unit attention.
  if (Command(cdb, EfiUsbDataIn, data, &length) != ScsiResult::Good || length < 14) return {};
  return {static_cast<UINT8>(data[2] & 0x0F), data[12]};
}

bool UsbMassStorageDevice::LoadMedia() {
  UINT8 capacity_cdb[10] = {scsi::kReadCapacity10};
  UINT8 capacity[8] = {};
  UINT32 length = sizeof(capacity);
  if (Command(capacity_cdb, EfiUsbDataIn, capacity, &length) != ScsiResult::Good ||
      length != sizeof(capacity))
    return false;
  UINT32 block_size = scsi::Be32(capacity + 4);
  // For a nonzero size, x & (x - 1) is 0 only for a power of two: 512 & 511 is 0, but 520 & 519 is
  // 512. On this return media_ is still unchanged.
  if (block_size == 0 || (block_size & (block_size - 1)) != 0) return false;
  UINT8 mode_cdb[6] = {scsi::kModeSense6, 0, 0x3F, 0, 4, 0};
  UINT8 mode[4] = {};
  length = sizeof(mode);
  // Bit 7 of byte 2 in the mode header is write protect. A device that refuses MODE SENSE counts
  // as writable.
  bool write_protected = Command(mode_cdb, EfiUsbDataIn, mode, &length) == ScsiResult::Good && length >= 3 &&
                         (mode[2] & 0x80) != 0;
  media_.MediaPresent = true;
  media_.LastBlock = scsi::Be32(capacity);
  media_.BlockSize = block_size;
  media_.ReadOnly = write_protected || info_.CdRom != 0;
  return true;
}

// Compares the device's answer with media_ and reports a difference once. Say MediaId is 3 and the
// first TEST UNIT READY meets a unit attention, the second succeeds: attention and present are
// both true, LoadMedia runs, MediaId becomes 4 and the result is EFI_MEDIA_CHANGED. The next call
// sees no attention and a present medium, and returns EFI_SUCCESS.
EFI_STATUS UsbMassStorageDevice::DetectMediaChange() {
  bool attention = false;
  bool present = false;
  for (int attempt = 0; attempt < kReadyTries; ++attempt) {
    UINT8 cdb[6] = {scsi::kTestUnitReady};
    UINT32 none = 0;
    ScsiResult result = Command(cdb, EfiUsbNoData, nullptr, &none);
    if (result == ScsiResult::Failed) return EFI_DEVICE_ERROR;
    if (result == ScsiResult::Good) {
      present = true;
      break;
    }
    // Reading the sense data also clears it on the device. A key other than unit attention ends
    // the tries with the medium counted as absent.
    if (RequestSense().key != scsi::kSenseUnitAttention) break;
    attention = true;
  }
  if (!attention && present == static_cast<bool>(media_.MediaPresent))
    return present ? EFI_SUCCESS : EFI_NO_MEDIA;
  if (!present || !LoadMedia()) media_.MediaPresent = false;
  ++media_.MediaId;
  // media_ has to be final by now: reinstalling makes the firmware disconnect and reconnect the
  // drivers above, which may read it at once. During Initialize handle_ is still null and there is
  // nothing to reinstall.
  if (handle_ != nullptr)
    BootServices()->ReinstallProtocolInterface(handle_, &EFI_BLOCK_IO_PROTOCOL_GUID, &block_io_.protocol,
                                               &block_io_.protocol);
  return media_.MediaPresent ? EFI_MEDIA_CHANGED : EFI_NO_MEDIA;
}

void UsbMassStorageDevice::ReadDeviceName() {
  name_.clear();
  EFI_USB_DEVICE_DESCRIPTOR device{};
  if (EFI_ERROR(usb_io_->UsbGetDeviceDescriptor(usb_io_, &device))) return;
  UINT16* languages = nullptr;
  UINT16 table_size = 0;
  if (EFI_ERROR(usb_io_->UsbGetSupportedLanguages(usb_io_, &languages, &table_size)) || table_size < 2)
    return;
  // String index 0 means the device has no such string. The first language in the table is used
  // for both strings.
  for (UINT8 index : {device.StrManufacturer, device.StrProduct}) {
    CHAR16* text = nullptr;
    if (index == 0 || EFI_ERROR(usb_io_->UsbGetStringDescriptor(usb_io_, languages[0], index, &text)))
      continue;
    // Built in place: nothing of the frame owns memory while the pool buffer is freed.
    UINTN start = name_.size();
    if (start != 0) name_ += u' ';
    name_ += text;
    while (name_.size() > start && name_.back() == u' ') name_.pop_back();
    BootServices()->FreePool(text);
  }
}

bool UsbMassStorageDevice::Initialize() {
  UINT8 cdb[6] = {scsi::kInquiry, 0, 0, 0, scsi::kInquiryLength, 0};
  UINT32 length = scsi::kInquiryLength;
  if (Command(cdb, EfiUsbDataIn, inquiry_.data(), &length) != ScsiResult::Good || length < 5) return false;
  info_.PeripheralDeviceType = inquiry_[0] & 0x1F;
  info_.CdRom = info_.PeripheralDeviceType == kScsiCdRom;
  media_.RemovableMedia = (inquiry_[1] & 0x80) != 0;
  if (info_.CdRom) media_.BlockSize = 2048;
  ReadDeviceName();
  // Points into name_, so ReadDeviceName has to run first and name_ must not change afterwards.
  info_.DeviceName = name_.c_str();
  // What the device holds now is what it reports first, without a change.
  DetectMediaChange();
  media_.MediaId = 0;
  return true;
}

EFI_STATUS UsbMassStorageDevice::Install(EFI_HANDLE handle) {
  EFI_STATUS status = BootServices()->InstallMultipleProtocolInterfaces(
      &handle, &EFI_BLOCK_IO_PROTOCOL_GUID, &block_io_.protocol, &EFI_DISK_INFO_PROTOCOL_GUID,
      &disk_info_.protocol, &USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL_GUID, &info_, nullptr);
  if (!EFI_ERROR(status)) handle_ = handle;
  return status;
}

// On failure handle_ is kept, since the protocols may still be in use; the object must then stay
// alive.
EFI_STATUS UsbMassStorageDevice::Uninstall() {
  EFI_STATUS status = BootServices()->UninstallMultipleProtocolInterfaces(
      handle_, &EFI_BLOCK_IO_PROTOCOL_GUID, &block_io_.protocol, &EFI_DISK_INFO_PROTOCOL_GUID,
      &disk_info_.protocol, &USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL_GUID, &info_, nullptr);
  if (!EFI_ERROR(status)) handle_ = nullptr;
  return status;
}

// Stops at the first failing piece, so earlier pieces of a failed write are already on the medium.
// A size of 0 still goes through the media check and CheckBlockRequest, but moves no data.
EFI_STATUS UsbMassStorageDevice::Transfer(bool write, UINT32 media_id, EFI_LBA lba, UINTN size,
                                          VOID* buffer) {
  EFI_STATUS status = DetectMediaChange();
  if (EFI_ERROR(status)) return status;
  status = CheckBlockRequest(media_, media_id, lba, size, buffer, write);
  if (EFI_ERROR(status) || size == 0) return status;
  UINT32 block_size = media_.BlockSize;
  UINT64 blocks = size / block_size;
  // 65536 / 512 gives 128 blocks per command and 65536 / 2048 gives 32. The lower bound of 1 keeps
  // the loop advancing when a block is larger than 64 KiB.
  UINT32 per_command = std::max<UINT32>(1, kMaxTransferBytes / block_size);
  auto* bytes = static_cast<UINT8*>(buffer);
  for (UINT64 done = 0; done < blocks;) {
    UINT32 count = static_cast<UINT32>(std::min<UINT64>(per_command, blocks - done));
    UINT8 cdb[10] = {write ? scsi::kWrite10 : scsi::kRead10};
    scsi::PutBe32(cdb + 2, static_cast<UINT32>(lba + done));
    scsi::PutBe16(cdb + 7, static_cast<UINT16>(count));
    UINT32 length = count * block_size;
    ScsiResult result =
        Command(cdb, write ? EfiUsbDataOut : EfiUsbDataIn, bytes + done * block_size, &length);
    if (result == ScsiResult::Failed) return EFI_DEVICE_ERROR;
    if (result == ScsiResult::CheckCondition) return StatusOfSense(RequestSense().key);
    if (length != count * block_size) return EFI_DEVICE_ERROR;
    done += count;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbMassStorageDevice::Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN) noexcept {
  UsbMassStorageDevice* device = FromBlockIo(This);
  device->ResetRecovery();
  // A reset takes in a media change without reporting it: Media tells the caller.
  device->DetectMediaChange();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbMassStorageDevice::ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                                   UINTN BufferSize, VOID* Buffer) noexcept {
  return FromBlockIo(This)->Transfer(false, MediaId, Lba, BufferSize, Buffer);
}

EFI_STATUS EFIAPI UsbMassStorageDevice::WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                                    UINTN BufferSize, VOID* Buffer) noexcept {
  return FromBlockIo(This)->Transfer(true, MediaId, Lba, BufferSize, Buffer);
}

// Transfer sends writes straight to the device and holds none back, so only the media check
// remains to be done.
EFI_STATUS EFIAPI UsbMassStorageDevice::FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) noexcept {
  EFI_STATUS status = FromBlockIo(This)->DetectMediaChange();
  return EFI_ERROR(status) ? status : EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbMassStorageDevice::Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* InquiryData,
                                                UINT32* InquiryDataSize) noexcept {
  if (InquiryDataSize == nullptr) return EFI_INVALID_PARAMETER;
  const auto& inquiry = FromDiskInfo(This)->inquiry_;
  // A null buffer acts as a size query: the caller gets the needed size with EFI_BUFFER_TOO_SMALL.
  if (*InquiryDataSize < inquiry.size() || InquiryData == nullptr) {
    *InquiryDataSize = inquiry.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(InquiryData, inquiry.data(), inquiry.size());
  *InquiryDataSize = inquiry.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbMassStorageDevice::Identify(EFI_DISK_INFO_PROTOCOL*, VOID*, UINT32*) noexcept {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI UsbMassStorageDevice::SenseData(EFI_DISK_INFO_PROTOCOL*, VOID*, UINT32*, UINT8*) noexcept {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI UsbMassStorageDevice::WhichIde(EFI_DISK_INFO_PROTOCOL*, UINT32*, UINT32*) noexcept {
  return EFI_UNSUPPORTED;
}

}  // namespace emulator
