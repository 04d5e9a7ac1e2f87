// The platform's legacy BIOS (CSM) as the boot manager drives it: the legacy
// BIOS protocol with its private data, the BBS table with HDD_INFO records
// and the table of device paths beside it, the legacy region (see
// first_megabyte.h), the legacy BIOS platform protocol and the board's SMM
// information protocol. Each call is recorded with its arguments and answers
// with a status the test chooses.
//
//   emulator::CsmModel csm;                      // on the current platform
//   emulator::BbsDevice disk;
//   disk.path = sata_path_bytes;                 // the device-path table's slot
//   disk.bbs_class = 1;
//   disk.device_type = BBS_HARDDISK;
//   disk.description = "SATA disk";
//   csm.AddBbsEntry(disk);                       // index 0; SetBbsEntry(17, disk) for a chosen one
//   csm.SetSmmFunction(1, 0x42);                 // answer for the 2nd SMM function GUID
//   csm.PlaceVendorTable(0xFC000, 0xF000, 0xC010);   // "VBI$" block and its table
//   csm.Install();                               // publishes the protocols
//   ... run driver code ...
//   csm.FarCalls();  csm.SmmInitCalls();  csm.SmmTable();  csm.Low().LockedWrites();
//
// Memory layout (all inside the emulated first megabyte, csm.Low()):
//
//   0xC8000..        description strings, one per entry, 0x40 apart
//   0xF0000          the legacy BIOS image; its boot table lies at +0x30AC
//   0xF30AC          EFI_TO_COMPATIBILITY16_BOOT_TABLE; the SMM table field at +0x20F1
//   0xF6000          BBS table, kBbsCapacity entries of 69 bytes
//   0xFA800          HDD_INFO records, kHddInfoCount of 1045 bytes
//
// The private data behind the protocol interface: a UINT64 at byte 0x99
// holding the image base (the boot table is at base + 0x30AC) and the
// 16-bit entry point's segment and offset as UINT16 at bytes 0xE5 and 0xE7.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "emulator/legacy/first_megabyte.h"
#include "uefi/framework/legacy_bios.h"
#include "uefi/framework/legacy_bios_platform.h"
#include "protocols/legacy_smm_info.h"

namespace emulator {

constexpr UINT32 kCsmImageBase = 0xF0000;
constexpr UINT32 kBootTableOffsetInImage = 0x30AC;
constexpr UINT32 kBootTableAddress = kCsmImageBase + kBootTableOffsetInImage;
constexpr UINT32 kSmmTableFieldOffset = 0x20F1;
constexpr UINT32 kBbsTableAddress = 0xF6000;
constexpr UINT16 kBbsCapacity = 256;
constexpr UINT32 kHddInfoAddress = 0xFA800;
constexpr UINT16 kHddInfoCount = 4;
constexpr UINT32 kDescriptionArea = 0xC8000;
constexpr UINT32 kDescriptionSpacing = 0x40;
constexpr UINT16 kEntrySegment = 0xF000;
constexpr UINT16 kEntryOffset = 0x8A00;
// Offsets into the private data behind the protocol interface.
constexpr size_t kPrivateImageBaseOffset = 0x99;
constexpr size_t kPrivateEntrySegmentOffset = 0xE5;
constexpr size_t kPrivateEntryOffsetOffset = 0xE7;
constexpr size_t kPrivateDataSize = 0x100;

// One BBS table entry. Unused entries are BBS_IGNORE_ENTRY with no path.
struct BbsDevice {
  path_bytes::Bytes path;  // the device-path table's slot; empty: null
  UINT16 boot_priority = BBS_UNPRIORITIZED_ENTRY;
  UINT32 bus = 0;
  UINT32 device = 0;
  UINT32 function = 0;
  UINT8 bbs_class = 0;
  UINT8 sub_class = 0;
  UINT16 device_type = BBS_UNKNOWN;
  std::optional<std::string> description;  // placed in the string area; none: segment 0
  UINT32 vendor0 = 0;                      // offset 61
  UINT32 vendor1 = 0;                      // offset 65
};

// A PCI device's legacy option ROM, as CheckPciRom and InstallPciRom see it.
struct PciRom {
  std::vector<UINT8> image;
  UINTN flags = 0;
  EFI_STATUS check_status = EFI_SUCCESS;
  EFI_STATUS install_status = EFI_SUCCESS;
  UINT32 shadowed_size = 0x8000;
};

struct FarCall {
  UINT16 segment;
  UINT16 offset;
  EFI_IA32_REGISTER_SET registers;
  std::vector<UINT8> stack;
};

struct RomInstall {
  EFI_HANDLE handle;
  bool rom_image_given;  // a ROM image of the caller's own
  UINTN flags;
  bool disk_numbers_given;
};

struct LegacyBootCall {
  path_bytes::Bytes bbs_path;  // the BBS node with its description, then the end node
  UINT32 load_options_size;
  std::vector<UINT8> load_options;
};

// Which protocols Install publishes.
struct CsmParts {
  bool legacy_bios = true;
  bool legacy_region = true;
  bool platform = true;
  bool smm_info = true;
  bool device_path_table = true;
};

class CsmModel {
 public:
  CsmModel();
  CsmModel(const CsmModel&) = delete;
  CsmModel& operator=(const CsmModel&) = delete;
  ~CsmModel();

  // Setup. Entries go at the first unused index, or at a chosen one.
  UINT16 AddBbsEntry(const BbsDevice& entry);
  void SetBbsEntry(UINT16 index, const BbsDevice& entry);
  // The count GetBbsInfo reports (kBbsCapacity unless changed).
  void ReportBbsCount(UINT16 count) { reported_bbs_count_ = count; }
  void SetHddInfo(UINT16 channel, UINT16 status, UINT32 bus, UINT32 device, UINT32 function);
  void SetPciRom(EFI_HANDLE pci_handle, const PciRom& rom) { roms_[pci_handle] = rom; }
  // The SMM information protocol answers for the function GUID of table
  // index `index` (0-13) with `data`.
  void SetSmmFunction(UINT8 index, UINT64 data) { smm_functions_[index] = data; }
  void SetSmmPort(UINT8 port) { smm_info_.SmmPort = port; }
  // A 16-byte aligned "VBI$" block in the legacy region naming its table at segment:offset.
  void PlaceVendorTable(UINT32 signature_address, UINT16 segment, UINT16 offset);
  void Install(const CsmParts& parts = {});

  // Answers chosen by the test.
  EFI_STATUS get_bbs_info_status = EFI_SUCCESS;
  EFI_STATUS shadow_all_status = EFI_SUCCESS;
  EFI_STATUS legacy_boot_status = EFI_SUCCESS;
  EFI_STATUS smm_init_status = EFI_SUCCESS;
  BOOLEAN far_call_carry = false;

  // What happened.
  FirstMegabyte& Low() { return low_; }
  EFI_LEGACY_BIOS_PROTOCOL* LegacyBios() { return reinterpret_cast<EFI_LEGACY_BIOS_PROTOCOL*>(private_data_); }
  EFI_DEVICE_PATH_PROTOCOL** DevicePathTable() { return path_table_.data(); }
  UINT8* BbsEntryBytes(UINT16 index);
  const std::vector<FarCall>& FarCalls() const { return far_calls_; }
  const std::vector<EFI_HANDLE>& CheckPciRomCalls() const { return check_rom_calls_; }
  const std::vector<RomInstall>& InstallPciRomCalls() const { return install_rom_calls_; }
  UINTN ShadowAllCalls() const { return shadow_all_calls_; }
  const std::vector<LegacyBootCall>& LegacyBootCalls() const { return legacy_boot_calls_; }
  const std::vector<VOID*>& SmmInitCalls() const { return smm_init_calls_; }
  UINTN GetBbsInfoCalls() const { return get_bbs_info_calls_; }
  UINTN SmmInfoCalls() const { return smm_info_calls_; }
  // The host address of the boot table, as SmmInit should receive it.
  VOID* BootTable() { return low_.Bytes() + kBootTableAddress; }
  // The SMM table the boot table's field names: count and 6-byte entries;
  // empty when the field is 0 or names no live page allocation.
  std::vector<UINT8> SmmTable() const;

  // The protocol members, reached through the current model.
  static CsmModel& Current();
  BOOLEAN FarCall86(UINT16 segment, UINT16 offset, EFI_IA32_REGISTER_SET* registers, VOID* stack,
                    UINTN stack_size);
  EFI_STATUS CheckPciRom(EFI_HANDLE handle, VOID** image, UINTN* size, UINTN* flags);
  EFI_STATUS InstallPciRom(EFI_HANDLE handle, VOID** image, UINTN* flags, UINT8* disk_start, UINT8* disk_end,
                           VOID** shadow_address, UINT32* shadowed_size);
  EFI_STATUS LegacyBoot(BBS_BBS_DEVICE_PATH* option, UINT32 options_size, VOID* options);
  EFI_STATUS GetBbsInfo(UINT16* hdd_count, VOID** hdd_info, UINT16* bbs_count, VOID** bbs_table);
  EFI_STATUS ShadowAllLegacyOproms();
  EFI_STATUS SmmInit(VOID* boot_table);
  EFI_STATUS SmmFunction(const EFI_GUID* function, UINT64* data);

 private:
  FirstMegabyte low_;
  alignas(8) UINT8 private_data_[kPrivateDataSize] = {};
  EFI_LEGACY_BIOS_PLATFORM_PROTOCOL platform_{};
  LEGACY_SMM_INFO_PROTOCOL smm_info_{};
  std::vector<path_bytes::Bytes> paths_;
  std::vector<EFI_DEVICE_PATH_PROTOCOL*> path_table_;
  std::vector<bool> used_;
  UINT16 reported_bbs_count_ = kBbsCapacity;
  UINT32 next_description_ = kDescriptionArea;
  std::map<EFI_HANDLE, PciRom> roms_;
  std::map<UINT8, UINT64> smm_functions_;
  std::vector<FarCall> far_calls_;
  std::vector<EFI_HANDLE> check_rom_calls_;
  std::vector<RomInstall> install_rom_calls_;
  UINTN shadow_all_calls_ = 0;
  std::vector<LegacyBootCall> legacy_boot_calls_;
  std::vector<VOID*> smm_init_calls_;
  UINTN get_bbs_info_calls_ = 0;
  UINTN smm_info_calls_ = 0;
};

}  // namespace emulator
