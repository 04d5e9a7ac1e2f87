/*
 * Keeps the installed ACPI tables and lets registered callbacks edit each one as it arrives. The
 * working entry points report the call to the platform, then forward to the single live
 * AcpiSupport, which the constructor records in a file-level pointer. InstallAcpiTable copies the
 * caller's bytes, fixes the checksum and runs the notifications on the stored copy, so a callback
 * must be registered before the tables it wants to see. Later lookups and the file dump read that
 * same edited copy. A table is removed by key, not by position.
 */
#include "emulator/services/acpi_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

AcpiSupport* current = nullptr;

constexpr EFI_ACPI_TABLE_VERSION kVersions =
    EFI_ACPI_TABLE_VERSION_1_0B | EFI_ACPI_TABLE_VERSION_2_0 | EFI_ACPI_TABLE_VERSION_3_0 |
    EFI_ACPI_TABLE_VERSION_4_0 | EFI_ACPI_TABLE_VERSION_5_0;
constexpr size_t kChecksumOffset = 9;

UINT32 SignatureOf(const std::vector<UINT8>& table) {
  UINT32 signature = 0;
  std::memcpy(&signature, table.data(), sizeof signature);
  return signature;
}

std::string SignatureText(UINT32 signature) {
  std::string text(4, ' ');
  std::memcpy(text.data(), &signature, 4);
  return text;
}

AcpiSupport& Support() {
  if (current == nullptr) std::abort();
  return *current;
}

EFI_STATUS EFIAPI InstallEntry(EFI_ACPI_TABLE_PROTOCOL*, VOID* buffer, UINTN size, UINTN* key) noexcept {
  Platform::Current().ServiceCall("AcpiTable.InstallAcpiTable");
  return Support().InstallAcpiTable(buffer, size, key);
}
EFI_STATUS EFIAPI UninstallEntry(EFI_ACPI_TABLE_PROTOCOL*, UINTN key) noexcept {
  Platform::Current().ServiceCall("AcpiTable.UninstallAcpiTable");
  return Support().UninstallAcpiTable(key);
}
EFI_STATUS EFIAPI GetAcpiTableEntry(UINTN index, EFI_ACPI_SDT_HEADER** table, EFI_ACPI_TABLE_VERSION* version,
                                    UINTN* key) noexcept {
  Platform::Current().ServiceCall("AcpiSdt.GetAcpiTable");
  return Support().GetAcpiTable(index, table, version, key);
}
EFI_STATUS EFIAPI RegisterNotifyEntry(BOOLEAN reg, EFI_ACPI_NOTIFICATION_FN notification) noexcept {
  Platform::Current().ServiceCall("AcpiSdt.RegisterNotify");
  return Support().RegisterNotify(reg, notification);
}
// The remaining members are filled in so that a caller gets a status and not a call through a null
// pointer.
EFI_STATUS EFIAPI OpenEntry(VOID*, EFI_ACPI_HANDLE*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI OpenSdtEntry(UINTN, EFI_ACPI_HANDLE*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CloseEntry(EFI_ACPI_HANDLE) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetChildEntry(EFI_ACPI_HANDLE, EFI_ACPI_HANDLE*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetOptionEntry(EFI_ACPI_HANDLE, UINTN, EFI_ACPI_DATA_TYPE*, const VOID**, UINTN*) noexcept {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetOptionEntry(EFI_ACPI_HANDLE, UINTN, const VOID*, UINTN) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI FindPathEntry(EFI_ACPI_HANDLE, VOID*, EFI_ACPI_HANDLE*) noexcept { return EFI_UNSUPPORTED; }

}  // namespace

void FixAcpiChecksum(std::vector<UINT8>& table) {
  // The size test must come first because SignatureOf copies four bytes unchecked. In a FACS byte
  // 9 belongs to another field, which the sum would overwrite.
  if (table.size() <= kChecksumOffset || SignatureOf(table) == EFI_ACPI_FACS_SIGNATURE) return;
  // The old checksum must not count in the sum. If the other bytes add up to 0xF0, the byte
  // becomes 0x10; a sum of 0 gives 0x100, which the cast turns into 0.
  table[kChecksumOffset] = 0;
  UINT8 sum = 0;
  for (UINT8 byte : table) sum = static_cast<UINT8>(sum + byte);
  table[kChecksumOffset] = static_cast<UINT8>(0x100 - sum);
}

AcpiSupport::AcpiSupport() {
  if (current != nullptr) std::abort();
  current = this;
  table_protocol_ = {InstallEntry, UninstallEntry};
  sdt_protocol_ = {kVersions,     GetAcpiTableEntry, RegisterNotifyEntry, OpenEntry,    OpenSdtEntry,
                   CloseEntry,    GetChildEntry,     GetOptionEntry,      SetOptionEntry, FindPathEntry};
  std::pair<const EFI_GUID*, VOID*> pairs[] = {{&EFI_ACPI_TABLE_PROTOCOL_GUID, &table_protocol_},
                                               {&EFI_ACPI_SDT_PROTOCOL_GUID, &sdt_protocol_}};
  Platform::Current().Handles().InstallMultipleProtocolInterfaces(&handle_, pairs);
}

AcpiSupport::~AcpiSupport() { current = nullptr; }

AcpiSupport* AcpiSupport::Current() { return current; }

EFI_STATUS AcpiSupport::InstallAcpiTable(const VOID* buffer, UINTN size, UINTN* key) {
  if (buffer == nullptr || key == nullptr || size < sizeof(EFI_ACPI_DESCRIPTION_HEADER))
    return EFI_INVALID_PARAMETER;
  EFI_ACPI_DESCRIPTION_HEADER header;
  std::memcpy(&header, buffer, sizeof header);
  if (header.Length != size) return EFI_INVALID_PARAMETER;

  const auto* bytes = static_cast<const UINT8*>(buffer);
  // Keys start at 1 and are not reused, so an old key cannot name a newer table.
  tables_.push_back({next_key_++, std::vector<UINT8>(bytes, bytes + size)});
  InstalledAcpiTable& table = tables_.back();
  *key = table.key;
  Platform& platform = Platform::Current();
  platform.Log().Append("acpi-table", "install " + SignatureText(header.Signature) + ", " + std::to_string(size) +
                                          " bytes, key " + std::to_string(table.key));

  // Summed as installed, before the notifications, and not again after
  // them, as OVMF does: a notification that changes the table must fix the
  // checksum itself.
  FixAcpiChecksum(table.bytes);
  // By index, and the list copied: a notification may register or remove others.
  const std::vector<Notification> notifications = notifications_;
  // A callback registered during this loop first hears of the next table.
  for (const Notification& notification : notifications) {
    if (notification.image != nullptr && !platform.Images().IsImage(notification.image)) {
      platform.Faults().Record("unloaded-callback", "ACPI table notification of an unloaded image called for " +
                                                        SignatureText(header.Signature));
      continue;
    }
    // The callback gets the stored bytes themselves and can edit them in place, but the buffer
    // does not grow for it.
    notification.function(reinterpret_cast<EFI_ACPI_SDT_HEADER*>(table.bytes.data()), kVersions, table.key);
  }
  return EFI_SUCCESS;
}

EFI_STATUS AcpiSupport::UninstallAcpiTable(UINTN key) {
  auto found = std::find_if(tables_.begin(), tables_.end(), [key](const auto& t) { return t.key == key; });
  if (found == tables_.end()) return EFI_NOT_FOUND;
  tables_.erase(found);
  return EFI_SUCCESS;
}

// A caller lists the tables by raising index from 0 until EFI_NOT_FOUND. The pointer leads to the
// stored bytes, not to a copy, and positions shift after an uninstall while keys do not.
EFI_STATUS AcpiSupport::GetAcpiTable(UINTN index, EFI_ACPI_SDT_HEADER** table, EFI_ACPI_TABLE_VERSION* version,
                                     UINTN* key) {
  if (table == nullptr || version == nullptr || key == nullptr) return EFI_INVALID_PARAMETER;
  if (index >= tables_.size()) return EFI_NOT_FOUND;
  InstalledAcpiTable& found = tables_[index];
  *table = reinterpret_cast<EFI_ACPI_SDT_HEADER*>(found.bytes.data());
  *version = kVersions;
  *key = found.key;
  return EFI_SUCCESS;
}

EFI_STATUS AcpiSupport::RegisterNotify(BOOLEAN reg, EFI_ACPI_NOTIFICATION_FN notification) {
  if (notification == nullptr) return EFI_INVALID_PARAMETER;
  // The function alone identifies a registration. Registering it twice adds two entries, so it is
  // called twice per table, and each removal takes out the first match only.
  auto found = std::find_if(notifications_.begin(), notifications_.end(),
                            [notification](const auto& n) { return n.function == notification; });
  if (!reg) {
    if (found == notifications_.end()) return EFI_INVALID_PARAMETER;
    notifications_.erase(found);
    return EFI_SUCCESS;
  }
  // The running image is kept so that InstallAcpiTable can tell later whether the callback's code
  // is still loaded.
  notifications_.push_back({notification, Platform::Current().Images().RunningImage()});
  return EFI_SUCCESS;
}

const InstalledAcpiTable* AcpiSupport::Find(UINT32 signature) const {
  for (const auto& table : tables_)
    if (SignatureOf(table.bytes) == signature) return &table;
  return nullptr;
}

bool AcpiSupport::WriteTableFiles(const std::string& directory) const {
  std::map<std::string, int> seen;
  for (const auto& table : tables_) {
    std::string name = SignatureText(SignatureOf(table.bytes));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first SSDT becomes ssdt, the second ssdt2, the third ssdt3, so equal signatures do not
    // overwrite each other.
    const int count = ++seen[name];
    if (count > 1) name += std::to_string(count);
    std::ofstream file(directory + "/" + name + ".dat", std::ios::binary);
    file.write(reinterpret_cast<const char*>(table.bytes.data()), static_cast<std::streamsize>(table.bytes.size()));
    // The first failure ends the run and leaves the files already written; the directory must
    // exist, since opening a file does not create it.
    if (!file) return false;
  }
  return true;
}

}  // namespace emulator
