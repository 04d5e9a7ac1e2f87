/*
 * Stands in for a legacy BIOS: it lays out the tables that driver code reads in an emulated first
 * megabyte and answers protocol calls with statuses chosen by the test. Setup methods fill the
 * tables and Install publishes the interfaces. The free functions below are the protocol members;
 * those with something to model forward to the single live CsmModel, which records the call before
 * it answers. Interfaces and returned pointers refer to the model's own storage, so the model must
 * outlive the code that uses them.
 */
#include "emulator/legacy/csm_model.h"

#include <cstring>
#include <stdexcept>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// The one live model; the constructor sets it, the destructor clears it.
CsmModel* gModel = nullptr;

// Reports the carry flag as set for every interrupt and records nothing.
BOOLEAN EFIAPI Int86(EFI_LEGACY_BIOS_PROTOCOL*, UINT8, EFI_IA32_REGISTER_SET*) { return true; }
// The interface pointer is ignored here and in the other members, as the model is found through
// Current(). That throws without a live model, so no member that forwards may be called after the
// model is destroyed.
BOOLEAN EFIAPI FarCall86(EFI_LEGACY_BIOS_PROTOCOL*, UINT16 segment, UINT16 offset,
                         EFI_IA32_REGISTER_SET* registers, VOID* stack, UINTN stack_size) {
  return CsmModel::Current().FarCall86(segment, offset, registers, stack, stack_size);
}
EFI_STATUS EFIAPI CheckPciRom(EFI_LEGACY_BIOS_PROTOCOL*, EFI_HANDLE handle, VOID** image, UINTN* size,
                              UINTN* flags) {
  return CsmModel::Current().CheckPciRom(handle, image, size, flags);
}
EFI_STATUS EFIAPI InstallPciRom(EFI_LEGACY_BIOS_PROTOCOL*, EFI_HANDLE handle, VOID** image, UINTN* flags,
                                UINT8* disk_start, UINT8* disk_end, VOID** shadow_address,
                                UINT32* shadowed_size) {
  return CsmModel::Current().InstallPciRom(handle, image, flags, disk_start, disk_end, shadow_address,
                                           shadowed_size);
}
EFI_STATUS EFIAPI LegacyBoot(EFI_LEGACY_BIOS_PROTOCOL*, BBS_BBS_DEVICE_PATH* option, UINT32 options_size,
                             VOID* options) {
  return CsmModel::Current().LegacyBoot(option, options_size, options);
}
EFI_STATUS EFIAPI UpdateKeyboardLedStatus(EFI_LEGACY_BIOS_PROTOCOL*, UINT8) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL*, UINT16* hdd_count, VOID** hdd_info, UINT16* bbs_count,
                             VOID** bbs_table) {
  return CsmModel::Current().GetBbsInfo(hdd_count, hdd_info, bbs_count, bbs_table);
}
EFI_STATUS EFIAPI ShadowAllLegacyOproms(EFI_LEGACY_BIOS_PROTOCOL*) {
  return CsmModel::Current().ShadowAllLegacyOproms();
}
EFI_STATUS EFIAPI PrepareToBootEfi(EFI_LEGACY_BIOS_PROTOCOL*, UINT16*, VOID**) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetLegacyRegion(EFI_LEGACY_BIOS_PROTOCOL*, UINTN, UINTN, UINTN, VOID**) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI CopyLegacyRegion(EFI_LEGACY_BIOS_PROTOCOL*, UINTN, VOID*, VOID*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BootUnconventionalDevice(EFI_LEGACY_BIOS_PROTOCOL*, UINT32, UINTN, VOID*, VOID*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetPlatformInfo(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, UINT32, VOID**, UINTN*, UINTN*, UINTN*,
                                  UINT16, UINT16) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetPlatformHandle(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, UINT32, UINT16, EFI_HANDLE**, UINTN*,
                                    VOID**) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SmmInit(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, VOID* boot_table) {
  return CsmModel::Current().SmmInit(boot_table);
}
EFI_STATUS EFIAPI PlatformHooks(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, UINT32, UINT16, EFI_HANDLE, UINTN*, VOID*,
                                VOID**) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetRoutingTable(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, VOID**, UINTN*, VOID**, UINTN*, VOID**,
                                  UINTN*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI TranslatePirq(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, UINTN, UINTN, UINTN, UINT8*, UINT8*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI PlatformPrepareToBoot(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL*, BBS_BBS_DEVICE_PATH*, VOID*, UINT32,
                                        VOID*, VOID*) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SmmFunction(EFI_GUID* function, UINT64* data) {
  return CsmModel::Current().SmmFunction(function, data);
}

// Copies bytewise because many targets are unaligned, such as the image base at byte 0x99 or the
// fields of the 69-byte BBS entries.
void Put(UINT8* at, const void* value, size_t size) { std::memcpy(at, value, size); }

// Index 17 gives 0xF6000 + 17 * 69 = 0xF6495. The full table of 256 entries ends at 0xFA500, below
// the HDD_INFO records at 0xFA800.
UINT32 BbsEntryAddress(UINT16 index) { return kBbsTableAddress + index * static_cast<UINT32>(BBS_TABLE_ENTRY_SIZE); }

}  // namespace

// All three vectors get their full size here and never grow: Install hands out path_table_'s
// storage as an interface, which a reallocation would leave dangling.
CsmModel::CsmModel() : paths_(kBbsCapacity), path_table_(kBbsCapacity, nullptr), used_(kBbsCapacity, false) {
  // Throwing before gModel is assigned leaves the first model registered, since the destructor
  // does not run for this one.
  if (gModel != nullptr) throw std::logic_error("a CSM model already exists");
  gModel = this;
  // The initialisers follow the member order of the protocol. Names that CsmModel also declares
  // need the `emulator::` prefix, or they would find the class's methods instead of the free
  // functions.
  const EFI_LEGACY_BIOS_PROTOCOL bios = {Int86,
                                         emulator::FarCall86,
                                         emulator::CheckPciRom,
                                         emulator::InstallPciRom,
                                         emulator::LegacyBoot,
                                         UpdateKeyboardLedStatus,
                                         emulator::GetBbsInfo,
                                         emulator::ShadowAllLegacyOproms,
                                         PrepareToBootEfi,
                                         GetLegacyRegion,
                                         CopyLegacyRegion,
                                         BootUnconventionalDevice};
  // The protocol goes at the start of the private data, so a driver that holds the interface
  // pointer finds the fields below at fixed offsets from it. The twelve entry points take 0x60
  // bytes on a 64-bit host and end before the first of these fields.
  std::memcpy(private_data_, &bios, sizeof(bios));
  const UINT64 image_base = kCsmImageBase;
  Put(private_data_ + kPrivateImageBaseOffset, &image_base, sizeof(image_base));
  Put(private_data_ + kPrivateEntrySegmentOffset, &kEntrySegment, sizeof(kEntrySegment));
  Put(private_data_ + kPrivateEntryOffsetOffset, &kEntryOffset, sizeof(kEntryOffset));
  platform_ = {GetPlatformInfo, GetPlatformHandle, emulator::SmmInit, PlatformHooks,
               GetRoutingTable, TranslatePirq,     PlatformPrepareToBoot};
  smm_info_.GetFunction = emulator::SmmFunction;
  smm_info_.SmmPort = 0xB2;
  // Every entry starts unused: ignored by the boot order, no device.
  for (UINT16 i = 0; i < kBbsCapacity; ++i) low_.WriteU16(BbsEntryAddress(i) + BBS_BOOT_PRIORITY_OFFSET, BBS_IGNORE_ENTRY);
}

CsmModel::~CsmModel() { gModel = nullptr; }

CsmModel& CsmModel::Current() {
  if (gModel == nullptr) throw std::logic_error("no CSM model");
  return *gModel;
}

// Entries placed by SetBbsEntry count as used: after SetBbsEntry(0, disk) the next entry added
// gets index 1. A full table throws.
UINT16 CsmModel::AddBbsEntry(const BbsDevice& entry) {
  for (UINT16 i = 0; i < kBbsCapacity; ++i) {
    if (used_[i]) continue;
    SetBbsEntry(i, entry);
    return i;
  }
  throw std::length_error("the BBS table is full");
}

// Builds the entry in a zeroed buffer and writes it whole, so replacing an entry leaves none of
// its old bytes. A description that does not fit throws before the table, the path or the used
// flag has changed.
void CsmModel::SetBbsEntry(UINT16 index, const BbsDevice& entry) {
  if (index >= kBbsCapacity) throw std::out_of_range("BBS index past the table");
  std::vector<UINT8> bytes(BBS_TABLE_ENTRY_SIZE, 0);
  Put(&bytes[BBS_BOOT_PRIORITY_OFFSET], &entry.boot_priority, 2);
  Put(&bytes[BBS_BUS_OFFSET], &entry.bus, 4);
  Put(&bytes[BBS_DEVICE_OFFSET], &entry.device, 4);
  Put(&bytes[BBS_FUNCTION_OFFSET], &entry.function, 4);
  bytes[BBS_CLASS_OFFSET] = entry.bbs_class;
  bytes[BBS_SUBCLASS_OFFSET] = entry.sub_class;
  Put(&bytes[BBS_DEVICE_TYPE_OFFSET], &entry.device_type, 2);
  Put(&bytes[BBS_VENDOR_FIELD_0_OFFSET], &entry.vendor0, 4);
  Put(&bytes[BBS_VENDOR_FIELD_1_OFFSET], &entry.vendor1, 4);
  if (entry.description) {
    const std::string& text = *entry.description;
    // A description may have at most 63 characters, as its terminator must fit into the 0x40 bytes
    // too. The second test keeps the strings out of the legacy region.
    if (text.size() + 1 > kDescriptionSpacing || next_description_ + kDescriptionSpacing > kLegacyRegionStart)
      throw std::length_error("BBS description does not fit the string area");
    std::vector<UINT8> string(text.begin(), text.end());
    string.push_back(0);
    low_.Write(next_description_, string);
    // Splits the linear address into a real-mode pair: 0xC8040 becomes segment 0xC804, offset 0.
    const UINT16 segment = static_cast<UINT16>(next_description_ >> 4);
    const UINT16 offset = static_cast<UINT16>(next_description_ & 0xF);
    Put(&bytes[BBS_DESCRIPTION_SEGMENT_OFFSET], &segment, 2);
    Put(&bytes[BBS_DESCRIPTION_OFFSET_OFFSET], &offset, 2);
    // Slots are never reused, so replacing an entry that has a description takes a fresh one.
    next_description_ += kDescriptionSpacing;
  }
  low_.Write(BbsEntryAddress(index), bytes);
  paths_[index] = entry.path;
  // The view must be of the stored copy, assigned just above, because the caller's entry may be
  // gone when a driver follows the pointer. An empty path leaves a null slot.
  path_table_[index] = entry.path.empty() ? nullptr : path_bytes::View(paths_[index]);
  used_[index] = true;
}

void CsmModel::SetHddInfo(UINT16 channel, UINT16 status, UINT32 bus, UINT32 device, UINT32 function) {
  if (channel >= kHddInfoCount) throw std::out_of_range("HDD_INFO channel past the records");
  // Channel 1 starts at 0xFA800 + 1045 = 0xFAC15. The three 32-bit location fields are packed
  // without padding at bytes 2, 6 and 10.
  const UINT32 at = kHddInfoAddress + channel * static_cast<UINT32>(HDD_INFO_SIZE);
  low_.WriteU16(at + HDD_INFO_STATUS_OFFSET, status);
  low_.WriteU32(at + 2, bus);
  low_.WriteU32(at + 6, device);
  low_.WriteU32(at + 10, function);
}

void CsmModel::PlaceVendorTable(UINT32 signature_address, UINT16 segment, UINT16 offset) {
  // The upper bound leaves room for the 8 bytes of the block: signature, offset and segment.
  if (signature_address % 16 != 0 || signature_address < kLegacyRegionStart ||
      signature_address > kFirstMegabyteSize - 8)
    throw std::invalid_argument("a VBI$ block lies 16-byte aligned inside the legacy region");
  const UINT8 signature[4] = {'V', 'B', 'I', '$'};
  low_.Write(signature_address, signature);
  // The offset comes before the segment, as in a real-mode far pointer. F000:C010 names linear
  // address 0xFC010.
  low_.WriteU16(signature_address + 4, offset);
  low_.WriteU16(signature_address + 6, segment);
}

// The BIOS protocol and the device-path table share a handle: the first installation fills in
// `handle` and the second adds to it. The platform and SMM protocols each get a handle of their
// own.
void CsmModel::Install(const CsmParts& parts) {
  HandleDatabase& handles = Platform::Current().Handles();
  EFI_HANDLE handle = nullptr;
  if (parts.legacy_bios)
    handles.InstallProtocolInterface(&handle, &EFI_LEGACY_BIOS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, private_data_);
  if (parts.device_path_table)
    handles.InstallProtocolInterface(&handle, &BBS_DEVICE_PATH_TABLE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                     path_table_.data());
  if (parts.legacy_region) low_.Install();
  EFI_HANDLE platform_handle = nullptr;
  if (parts.platform)
    handles.InstallProtocolInterface(&platform_handle, &EFI_LEGACY_BIOS_PLATFORM_PROTOCOL_GUID,
                                     EFI_NATIVE_INTERFACE, &platform_);
  EFI_HANDLE smm_handle = nullptr;
  if (parts.smm_info)
    handles.InstallProtocolInterface(&smm_handle, &LEGACY_SMM_INFO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                     &smm_info_);
}

// Gives direct access to the emulated memory. Changes made through it reach the table but not the
// device-path table or the used flags.
UINT8* CsmModel::BbsEntryBytes(UINT16 index) {
  if (index >= kBbsCapacity) throw std::out_of_range("BBS index past the table");
  return low_.Bytes() + BbsEntryAddress(index);
}

std::vector<UINT8> CsmModel::SmmTable() const {
  // The field lies at 0xF30AC + 0x20F1 = 0xF519D and holds a 32-bit address, with 0 meaning that
  // no table was set.
  const UINT32 address = low_.ReadU32(kBootTableAddress + kSmmTableFieldOffset);
  if (address == 0) return {};
  // Only bytes the platform handed out as pages may be read.
  const std::optional<Allocation> pages =
      Platform::Current().Memory().AllocationHolding(address, LEGACY_SMM_TABLE_SIZE);
  if (!pages || pages->kind != AllocationKind::Pages) return {};
  // An address below one megabyte is an offset into the emulated memory; a higher one is used as a
  // host pointer.
  const UINT8* table = address < kFirstMegabyteSize ? low_.Read(address, LEGACY_SMM_TABLE_SIZE).data()
                                                    : reinterpret_cast<const UINT8*>(UINT64{address});
  const UINT16 count = static_cast<UINT16>(table[0] | (table[1] << 8));
  // The count comes from driver code, so it is bounded before it decides how much is copied. A
  // count of 3 returns 2 + 3 * 6 = 20 bytes.
  if (count > LEGACY_SMM_FUNCTION_COUNT) return {};
  return {table, table + 2 + count * LEGACY_SMM_TABLE_ENTRY_SIZE};
}

// Runs no 16-bit code: it stores copies of the registers and stack, leaves the caller's own
// unchanged and returns the carry flag the test chose.
BOOLEAN CsmModel::FarCall86(UINT16 segment, UINT16 offset, EFI_IA32_REGISTER_SET* registers, VOID* stack,
                            UINTN stack_size) {
  low_.CheckLockedBlocks();
  FarCall call{segment, offset, {}, {}};
  if (registers != nullptr) call.registers = *registers;
  if (stack != nullptr) call.stack.assign(static_cast<UINT8*>(stack), static_cast<UINT8*>(stack) + stack_size);
  far_calls_.push_back(std::move(call));
  return far_call_carry;
}

EFI_STATUS CsmModel::CheckPciRom(EFI_HANDLE handle, VOID** image, UINTN* size, UINTN* flags) {
  // Recorded before the lookup, so handles without a ROM appear in the list as well.
  check_rom_calls_.push_back(handle);
  auto rom = roms_.find(handle);
  if (rom == roms_.end()) return EFI_UNSUPPORTED;
  // A failing check returns before any output is written.
  if (EFI_ERROR(rom->second.check_status)) return rom->second.check_status;
  // Points into the stored PciRom; a later SetPciRom for the same handle replaces the image behind
  // this pointer.
  if (image != nullptr) *image = rom->second.image.data();
  if (size != nullptr) *size = rom->second.image.size();
  if (flags != nullptr) *flags = rom->second.flags;
  return EFI_SUCCESS;
}

EFI_STATUS CsmModel::InstallPciRom(EFI_HANDLE handle, VOID** image, UINTN* flags, UINT8* disk_start,
                                   UINT8* disk_end, VOID** shadow_address, UINT32* shadowed_size) {
  low_.CheckLockedBlocks();
  // Keeps only whether an image and disk numbers were passed, not the pointers, which may be
  // invalid by the time a test looks.
  install_rom_calls_.push_back({handle, image != nullptr && *image != nullptr, flags != nullptr ? *flags : 0,
                                disk_start != nullptr || disk_end != nullptr});
  auto rom = roms_.find(handle);
  if (rom == roms_.end()) return EFI_UNSUPPORTED;
  if (EFI_ERROR(rom->second.install_status)) return rom->second.install_status;
  // No ROM is copied: every successful call reports the same shadow address, with the size
  // configured for that ROM.
  if (shadow_address != nullptr) *shadow_address = low_.Bytes() + kShadowStart;
  if (shadowed_size != nullptr) *shadowed_size = rom->second.shadowed_size;
  return EFI_SUCCESS;
}

// Boots nothing; it copies the path and options, logs the attempt and returns the chosen status.
// The size is recorded even when the options pointer is null.
EFI_STATUS CsmModel::LegacyBoot(BBS_BBS_DEVICE_PATH* option, UINT32 options_size, VOID* options) {
  low_.CheckLockedBlocks();
  LegacyBootCall call{{}, options_size, {}};
  if (option != nullptr) call.bbs_path = path_bytes::Copy(&option->Header);
  if (options != nullptr)
    call.load_options.assign(static_cast<UINT8*>(options), static_cast<UINT8*>(options) + options_size);
  // The boot log shows the attempt with the bytes of the path it was given.
  static const char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  // Each byte becomes two hex digits and a space, and the last space is then dropped: bytes 0x05
  // and 0x01 give "05 01". A null option gives an empty text.
  for (UINT8 b : call.bbs_path) bytes += {kHex[b >> 4], kHex[b & 0xF], ' '};
  if (!bytes.empty()) bytes.pop_back();
  Platform::Current().Log().Append("legacy-boot", bytes);
  // The move comes last because the log text is built from the path in `call`.
  legacy_boot_calls_.push_back(std::move(call));
  return legacy_boot_status;
}

EFI_STATUS CsmModel::GetBbsInfo(UINT16* hdd_count, VOID** hdd_info, UINT16* bbs_count, VOID** bbs_table) {
  ++get_bbs_info_calls_;
  // Comes before the argument checks, so the locked blocks are checked even on a call that is
  // refused.
  low_.CheckLockedBlocks();
  if (hdd_count == nullptr || hdd_info == nullptr || bbs_count == nullptr || bbs_table == nullptr)
    return EFI_INVALID_PARAMETER;
  // The outputs below are written only on success. They point at the emulated memory itself, so a
  // driver's edits to the BBS table show up in BbsEntryBytes.
  if (EFI_ERROR(get_bbs_info_status)) return get_bbs_info_status;
  *hdd_count = kHddInfoCount;
  *hdd_info = low_.Bytes() + kHddInfoAddress;
  *bbs_count = reported_bbs_count_;
  *bbs_table = low_.Bytes() + kBbsTableAddress;
  return EFI_SUCCESS;
}

EFI_STATUS CsmModel::ShadowAllLegacyOproms() {
  ++shadow_all_calls_;
  low_.CheckLockedBlocks();
  return shadow_all_status;
}

// Stores the pointer without reading through it; a test can compare it with BootTable().
EFI_STATUS CsmModel::SmmInit(VOID* boot_table) {
  smm_init_calls_.push_back(boot_table);
  return smm_init_status;
}

// An unknown GUID gives EFI_NOT_FOUND, while a listed one without a configured answer gives
// EFI_UNSUPPORTED. After SetSmmFunction(1, 0x42) the second GUID of the list yields 0x42. Calls
// with null arguments are counted too.
EFI_STATUS CsmModel::SmmFunction(const EFI_GUID* function, UINT64* data) {
  ++smm_info_calls_;
  if (function == nullptr || data == nullptr) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < LEGACY_SMM_FUNCTION_COUNT; ++i) {
    if (std::memcmp(function, &LEGACY_SMM_FUNCTION_GUIDS[i], sizeof(EFI_GUID)) != 0) continue;
    auto answer = smm_functions_.find(static_cast<UINT8>(i));
    if (answer == smm_functions_.end()) return EFI_UNSUPPORTED;
    *data = answer->second;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

}  // namespace emulator
