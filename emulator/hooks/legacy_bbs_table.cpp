/*
 * Collects boot entries in parallel containers: the fixed-size records lie end to end in one byte
 * vector, the device paths at the same index in another. Install then exposes both, the records
 * through GetBbsInfo and the paths as a bare pointer array. Callers receive pointers into these
 * vectors instead of copies, so the object has to outlive their use, and entries added later could
 * move the storage. The protocol callback finds its object through a file-wide pointer, which
 * limits the program to one live table.
 */
#include "emulator/hooks/legacy_bbs_table.h"

#include <cstring>
#include <stdexcept>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

constexpr size_t kLowMemorySize = 0x100000;
// Strings go where an option ROM's data would sit: from segment 0x9000 on.
constexpr UINTN kFirstString = 0x90000;
constexpr UINTN kStringSpacing = 0x100;

LegacyBbsTable* gTable = nullptr;

EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL*, UINT16* hddCount, VOID** hddInfo, UINT16* bbsCount,
                             VOID** bbsTable) {
  return gTable->BbsInfo(hddCount, hddInfo, bbsCount, bbsTable);
}

void PutU16(std::vector<UINT8>& entry, size_t offset, UINT16 value) {
  entry[offset] = static_cast<UINT8>(value);
  entry[offset + 1] = static_cast<UINT8>(value >> 8);
}

}  // namespace

LegacyBbsTable::LegacyBbsTable() : low_memory_(kLowMemorySize, 0), next_string_(kFirstString) {
  // A throwing constructor runs no destructor, so the first table stays registered.
  if (gTable != nullptr) throw std::logic_error("a legacy BBS table already exists");
  gTable = this;
}

LegacyBbsTable::~LegacyBbsTable() { gTable = nullptr; }

void LegacyBbsTable::AddEntry(const path_bytes::Bytes& path, UINT8 bbsClass, UINT16 deviceType,
                              const char* description) {
  std::vector<UINT8> entry(BBS_TABLE_ENTRY_SIZE, 0);
  entry[BBS_CLASS_OFFSET] = bbsClass;
  PutU16(entry, BBS_DEVICE_TYPE_OFFSET, deviceType);
  if (description != nullptr) {
    const size_t length = std::strlen(description);
    // The extra byte is the terminator, which needs no copying because low memory starts out
    // zeroed.
    if (next_string_ + length + 1 > kLowMemorySize) throw std::length_error("BBS strings fill low memory");
    std::memcpy(low_memory_.data() + next_string_, description, length);
    // A string at 0x90100 gets segment 0x9010 and offset 0.
    PutU16(entry, BBS_DESCRIPTION_SEGMENT_OFFSET, static_cast<UINT16>(next_string_ >> 4));
    PutU16(entry, BBS_DESCRIPTION_OFFSET_OFFSET, static_cast<UINT16>(next_string_ & 0xF));
    // Rounds text plus terminator up to whole 0x100 steps: length 255 advances by 0x100, length
    // 256 by 0x200.
    next_string_ += ((length + kStringSpacing) / kStringSpacing) * kStringSpacing;
  }
  table_.insert(table_.end(), entry.begin(), entry.end());
  paths_.push_back(path);
}

void LegacyBbsTable::Install() {
  path_table_.clear();
  for (auto& path : paths_) path_table_.push_back(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data()));
  protocol_.GetBbsInfo = GetBbsInfo;
  HandleDatabase& handles = Platform::Current().Handles();
  EFI_HANDLE handle = nullptr;
  handles.InstallProtocolInterface(&handle, &EFI_LEGACY_BIOS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &protocol_);
  handles.InstallProtocolInterface(&handle, &BBS_DEVICE_PATH_TABLE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                   path_table_.data());
}

EFI_STATUS LegacyBbsTable::BbsInfo(UINT16* hddCount, VOID** hddInfo, UINT16* bbsCount, VOID** bbsTable) {
  if (hddCount == nullptr || hddInfo == nullptr || bbsCount == nullptr || bbsTable == nullptr)
    return EFI_INVALID_PARAMETER;
  *hddCount = 0;
  *hddInfo = nullptr;
  *bbsCount = static_cast<UINT16>(paths_.size());
  *bbsTable = table_.data();
  return EFI_SUCCESS;
}

}  // namespace emulator
