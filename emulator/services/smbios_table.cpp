/*
 * Implements the SMBIOS protocol over a vector of structures kept in the order they were added.
 * Drivers call the plain entry functions, which find the owning SmbiosTable from the protocol
 * pointer and pass the call to the matching method. Table and EntryPoint build fresh bytes from
 * that vector, and PublishConfigurationTable keeps a copy of both for the operating system to
 * find. Structures changed after publishing show up there only when it is called again.
 */
#include "emulator/services/smbios_table.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/platform.h"
#include "uefi/system_table.h"

namespace emulator {
namespace {

// The entries are noexcept, so an exception such as a failed allocation ends the program instead
// of unwinding into the calling driver.
EFI_STATUS EFIAPI AddEntry(const EFI_SMBIOS_PROTOCOL* This, EFI_HANDLE producer, EFI_SMBIOS_HANDLE* handle,
                           EFI_SMBIOS_TABLE_HEADER* record) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return SmbiosTable::From(This).Add(producer, handle, record);
}
EFI_STATUS EFIAPI UpdateStringEntry(const EFI_SMBIOS_PROTOCOL* This, EFI_SMBIOS_HANDLE* handle,
                                    EFI_SMBIOS_STRING_NUMBER* number, CHAR8* text) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return SmbiosTable::From(This).UpdateString(handle, number, text);
}
EFI_STATUS EFIAPI RemoveEntry(const EFI_SMBIOS_PROTOCOL* This, EFI_SMBIOS_HANDLE handle) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return SmbiosTable::From(This).Remove(handle);
}
EFI_STATUS EFIAPI GetNextEntry(const EFI_SMBIOS_PROTOCOL* This, EFI_SMBIOS_HANDLE* handle, EFI_SMBIOS_TYPE* type,
                               EFI_SMBIOS_TABLE_HEADER** record, EFI_HANDLE* producer) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return SmbiosTable::From(This).GetNext(handle, type, record, producer);
}

// Where the string-set's double zero ends, scanning from the formatted
// area's end; 0 when there is none within kMaxSmbiosStructureSize.
size_t StructureSize(const UINT8* record) {
  // Starting at the Length byte's value skips the formatted area, whose own zeros must not be
  // taken for the end. With Length 4 and zeros at 4 and 5 the size is 6.
  for (size_t at = record[1]; at + 1 < kMaxSmbiosStructureSize; ++at)
    if (record[at] == 0 && record[at + 1] == 0) return at + 2;
  return 0;
}

// The string-set as separate strings.
std::vector<std::string> Strings(const std::vector<UINT8>& bytes) {
  std::vector<std::string> strings;
  // An empty string-set begins with a zero byte, so the loop does not run and the result is empty.
  size_t at = bytes[1];
  while (at < bytes.size() && bytes[at] != 0) {
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    strings.emplace_back(text);
    at += strings.back().size() + 1;
  }
  return strings;
}

}  // namespace

std::optional<std::string> SmbiosStructure::String(UINT8 number) const {
  const std::vector<std::string> strings = Strings(bytes);
  // String numbers start at 1; 0 is the SMBIOS way to say that a field has no string.
  if (number == 0 || number > strings.size()) return std::nullopt;
  return strings[number - 1];
}

SmbiosTable::SmbiosTable(UINT8 major_version, UINT8 minor_version) {
  instance_.protocol = {AddEntry, UpdateStringEntry, RemoveEntry, GetNextEntry, major_version, minor_version};
  instance_.owner = this;
}

SmbiosTable& SmbiosTable::From(const EFI_SMBIOS_PROTOCOL* protocol) {
  // The cast in From works only while the protocol is the first member of Instance, so that both
  // share one address.
  static_assert(offsetof(Instance, protocol) == 0);
  return *reinterpret_cast<const Instance*>(protocol)->owner;
}

EFI_STATUS SmbiosTable::Install() {
  // The handle starts out null, which asks the boot services to create one. Drivers then hold the
  // address of instance_.protocol, so this object must outlive their use of it.
  return Platform::Current().BootServices()->InstallProtocolInterface(
      &protocol_handle_, &EFI_SMBIOS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &instance_.protocol);
}

SmbiosStructure* SmbiosTable::FindStructure(EFI_SMBIOS_HANDLE handle) {
  // The pointer returned is into the vector and holds only until a structure is added or removed.
  for (SmbiosStructure& s : structures_)
    if (s.handle == handle) return &s;
  return nullptr;
}

EFI_STATUS SmbiosTable::Add(EFI_HANDLE producer, EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_TABLE_HEADER* record) {
  if (handle == nullptr || record == nullptr) return EFI_INVALID_PARAMETER;
  const auto* bytes = reinterpret_cast<const UINT8*>(record);
  // A shorter Length would leave no room for the handle in bytes 2 and 3 and would start the
  // string scan inside the header.
  if (record->Length < sizeof(EFI_SMBIOS_TABLE_HEADER)) return EFI_INVALID_PARAMETER;
  const size_t size = StructureSize(bytes);
  if (size == 0) return EFI_INVALID_PARAMETER;
  EFI_SMBIOS_HANDLE assigned = *handle;
  // The search takes the lowest free handle, so one released by Remove is used again. The reserved
  // value is never stored, which means the loop stops there at the latest, and reaching it means
  // that no handle is left.
  if (assigned == SMBIOS_HANDLE_PI_RESERVED) {
    assigned = 0;
    while (FindStructure(assigned) != nullptr) ++assigned;
    if (assigned >= SMBIOS_HANDLE_PI_RESERVED) return EFI_OUT_OF_RESOURCES;
  } else if (assigned == 0xFFFF) {
    return EFI_INVALID_PARAMETER;
  } else if (FindStructure(assigned) != nullptr) {
    return EFI_ALREADY_STARTED;
  }
  SmbiosStructure structure{assigned, producer, std::vector<UINT8>(bytes, bytes + size)};
  // The handle field follows the type and length bytes. Only the copy is changed; whatever handle
  // the caller's record carried is ignored.
  std::memcpy(structure.bytes.data() + 2, &assigned, sizeof assigned);
  structures_.push_back(std::move(structure));
  *handle = assigned;
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::UpdateString(const EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_STRING_NUMBER* number,
                                     const CHAR8* text) {
  if (handle == nullptr || number == nullptr || text == nullptr) return EFI_INVALID_PARAMETER;
  SmbiosStructure* structure = FindStructure(*handle);
  if (structure == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<std::string> strings = Strings(structure->bytes);
  if (*number == 0 || *number > strings.size()) return EFI_NOT_FOUND;
  strings[*number - 1] = text;
  // The string-set is rebuilt because a new text may differ in length. With strings A and BC,
  // replacing number 1 by XYZ gives XYZ, 0, BC, 0, 0 after the unchanged formatted area.
  std::vector<UINT8> bytes(structure->bytes.begin(), structure->bytes.begin() + structure->Length());
  for (const std::string& s : strings) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  // At least one string was written, as the number was checked, so this zero completes the double
  // zero.
  bytes.push_back(0);
  // The old buffer is replaced, so a record pointer that GetNext gave for this structure must be
  // fetched again.
  structure->bytes = std::move(bytes);
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosTable::Remove(EFI_SMBIOS_HANDLE handle) {
  const auto before = structures_.size();
  std::erase_if(structures_, [&](const SmbiosStructure& s) { return s.handle == handle; });
  return structures_.size() != before ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS SmbiosTable::GetNext(EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_TYPE* type,
                                EFI_SMBIOS_TABLE_HEADER** record, EFI_HANDLE* producer) {
  if (handle == nullptr || record == nullptr) return EFI_INVALID_PARAMETER;
  size_t next = 0;
  // The reserved handle starts from the first structure; any other must still be in the table, and
  // the walk goes on behind it. With handles 0, 1, 2 of types 0, 1, 0, asking for type 0 after
  // handle 0 skips 1 and returns 2. Running off the end resets the handle, so the next call starts
  // over.
  if (*handle != SMBIOS_HANDLE_PI_RESERVED) {
    while (next < structures_.size() && structures_[next].handle != *handle) ++next;
    if (next == structures_.size()) return EFI_NOT_FOUND;
    ++next;
  }
  for (; next < structures_.size(); ++next) {
    SmbiosStructure& s = structures_[next];
    if (type != nullptr && s.Type() != *type) continue;
    *handle = s.handle;
    *record = reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(s.bytes.data());
    if (producer != nullptr) *producer = s.producer;
    return EFI_SUCCESS;
  }
  *handle = SMBIOS_HANDLE_PI_RESERVED;
  return EFI_NOT_FOUND;
}

std::vector<const SmbiosStructure*> SmbiosTable::OfType(UINT8 type) const {
  // The pointers lead into structures_, so use them before the next Add or Remove.
  std::vector<const SmbiosStructure*> found;
  for (const SmbiosStructure& s : structures_)
    if (s.Type() == type) found.push_back(&s);
  return found;
}

std::vector<UINT8> SmbiosTable::Table() const {
  std::vector<UINT8> table;
  bool ended = false;
  for (const SmbiosStructure& s : structures_) {
    table.insert(table.end(), s.bytes.begin(), s.bytes.end());
    ended = ended || s.Type() == SMBIOS_TYPE_END_OF_TABLE;
  }
  if (!ended) {
    // The closing structure also needs a handle of its own, the lowest that is free. It is only in
    // the returned bytes, so structures_ stays as the drivers left it.
    EFI_SMBIOS_HANDLE handle = 0;
    while (std::any_of(structures_.begin(), structures_.end(), [&](const auto& s) { return s.handle == handle; }))
      ++handle;
    // Four header bytes, with the handle low byte first, then the double zero of an empty
    // string-set.
    const UINT8 end[] = {SMBIOS_TYPE_END_OF_TABLE, 4, static_cast<UINT8>(handle), static_cast<UINT8>(handle >> 8),
                         0, 0};
    table.insert(table.end(), std::begin(end), std::end(end));
  }
  return table;
}

std::vector<UINT8> SmbiosTable::EntryPoint(UINT64 table_address) const {
  SMBIOS_TABLE_3_0_ENTRY_POINT entry{};
  std::memcpy(entry.AnchorString, "_SM3_", 5);
  entry.EntryPointLength = sizeof entry;
  entry.MajorVersion = instance_.protocol.MajorVersion;
  entry.MinorVersion = instance_.protocol.MinorVersion;
  entry.EntryPointRevision = 1;
  // The size comes from a new Table call, so structures must not change between building the table
  // at `table_address` and this call.
  entry.TableMaximumSize = static_cast<UINT32>(Table().size());
  entry.TableAddress = table_address;
  std::vector<UINT8> bytes(sizeof entry);
  std::memcpy(bytes.data(), &entry, sizeof entry);
  UINT8 sum = 0;
  for (UINT8 b : bytes) sum = static_cast<UINT8>(sum + b);
  // Byte 5 is the checksum, still zero while summing. A sum of 0xF0 stores 0x10, which brings the
  // total to 0 modulo 256.
  bytes[5] = static_cast<UINT8>(-sum);
  return bytes;
}

EFI_STATUS SmbiosTable::PublishConfigurationTable() {
  // The table is built first because the entry point records its address. Both live in members
  // since the configuration table keeps only a pointer.
  published_table_ = Table();
  published_entry_point_ = EntryPoint(reinterpret_cast<UINT64>(published_table_.data()));
  return Platform::Current().InstallConfigurationTable(&SMBIOS3_TABLE_GUID, published_entry_point_.data());
}

}  // namespace emulator
