/*
 * Keeps variables in two vectors, volatile and non-volatile, and answers the UEFI variable
 * services from them. SetVariable counts the call, lets Write decide and commit, then reports the
 * outcome to the write hook; Write calls the change hook itself as soon as a change is in place.
 * Reads and walks search the vectors in order, so the position in a vector is the walk order. The
 * injected faults compare against the write counter, which is why it must go up before Write runs.
 * Another copy of the store can follow along by feeding the reported changes to ApplyChange.
 */
#include "emulator/runtime/variable_store.h"

#include <algorithm>
#include <cstring>

namespace emulator {
namespace {

constexpr UINT32 kAccessBits = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// The bits a variable keeps. Masking with them drops APPEND_WRITE, which describes one call only:
// 0x47 is stored as 0x07.
constexpr UINT32 kStoredBits = EFI_VARIABLE_NON_VOLATILE | kAccessBits;
constexpr UINT32 kAuthenticationBits = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                       EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                       EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
constexpr UINT32 kKnownBits = kStoredBits | EFI_VARIABLE_HARDWARE_ERROR_RECORD | kAuthenticationBits |
                              EFI_VARIABLE_APPEND_WRITE;

// The attribute checks SetVariable and QueryVariableInfo share.
EFI_STATUS CheckAttributeBits(UINT32 attributes) {
  // Unknown bits and bad combinations are judged before unsupported ones, so a value that is both
  // gets EFI_INVALID_PARAMETER. Zero or NV alone passes, because Write takes a call without access
  // bits as a deletion.
  if ((attributes & ~kKnownBits) != 0) return EFI_INVALID_PARAMETER;
  // The two authentication schemes exclude each other.
  if ((attributes & EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS) &&
      (attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS))
    return EFI_INVALID_PARAMETER;
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS))
    return EFI_INVALID_PARAMETER;
  // Authenticated variables and hardware error records are not kept here.
  if (attributes & (kAuthenticationBits | EFI_VARIABLE_HARDWARE_ERROR_RECORD)) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

// Comparing raw bytes works because the fields of an EFI_GUID fill its 16 bytes without padding.
bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The terminator itself must lie within max_chars, so callers that allow names of n characters
// pass n + 1.
std::optional<size_t> VariableStore::NameLength(const CHAR16* name, size_t max_chars) {
  for (size_t i = 0; i < max_chars; ++i)
    if (name[i] == 0) return i;
  return std::nullopt;
}

// No stored name is longer than a variable may be, so a scan stops there.
size_t VariableStore::MaxNameChars() const {
  return static_cast<size_t>(limits_.max_variable_size / sizeof(CHAR16));
}

// Summed afresh on each call, so there is no running total to keep in step with the lists.
UINT64 VariableStore::Used(bool non_volatile) const {
  UINT64 used = 0;
  for (const Variable& v : non_volatile ? non_volatile_ : volatile_) used += v.Footprint();
  return used;
}

// The pointer refers into one of the vectors; adding or erasing a variable can make it dangle.
const Variable* VariableStore::Find(std::u16string_view name, const EFI_GUID& guid) const {
  for (const auto* list : {&volatile_, &non_volatile_})
    for (const Variable& v : *list)
      if (v.name == name && SameGuid(v.guid, guid)) return &v;
  return nullptr;
}

// Sets *non_volatile only on a match; otherwise the caller's value stays as it was.
Variable* VariableStore::FindMutable(std::u16string_view name, const EFI_GUID& guid, bool* non_volatile) {
  for (bool nv : {false, true})
    for (Variable& v : ListOf(nv))
      if (v.name == name && SameGuid(v.guid, guid)) {
        *non_volatile = nv;
        return &v;
      }
  return nullptr;
}

void VariableStore::Erase(std::u16string_view name, const EFI_GUID& guid) {
  for (bool nv : {false, true})
    std::erase_if(ListOf(nv), [&](const Variable& v) { return v.name == name && SameGuid(v.guid, guid); });
}

// Volatile before non-volatile is the walk order that GetNextVariableName depends on. The pointers
// last only until a list changes.
std::vector<const Variable*> VariableStore::List() const {
  std::vector<const Variable*> all;
  all.reserve(Count());
  for (const Variable& v : volatile_) all.push_back(&v);
  for (const Variable& v : non_volatile_) all.push_back(&v);
  return all;
}

EFI_STATUS VariableStore::GetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                      UINT32* Attributes, UINTN* DataSize, VOID* Data) {
  ++counters_.reads;
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr) return EFI_INVALID_PARAMETER;
  // A name that does not end within the longest possible name is no variable.
  std::optional<size_t> length = NameLength(VariableName, MaxNameChars() + 1);
  if (!length || *length == 0) return EFI_NOT_FOUND;
  const Variable* v = Find({VariableName, *length}, *VendorGuid);
  if (v == nullptr) return EFI_NOT_FOUND;

  // The attributes come back with EFI_BUFFER_TOO_SMALL as well.
  if (Attributes != nullptr) *Attributes = v->attributes;
  // This comes before the null check on Data, so a caller can pass a size of 0 and no buffer to
  // learn the size it needs.
  if (*DataSize < v->data.size()) {
    *DataSize = v->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(Data, v->data.data(), v->data.size());
  *DataSize = v->data.size();
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName,
                                              EFI_GUID* VendorGuid) {
  ++counters_.name_walks;
  if (VariableNameSize == nullptr || VariableName == nullptr || VendorGuid == nullptr)
    return EFI_INVALID_PARAMETER;
  // The caller's name must end inside the buffer it says it has; nothing
  // past *VariableNameSize is read.
  std::optional<size_t> length = NameLength(VariableName, *VariableNameSize / sizeof(CHAR16));
  // A size of 0 or 1 byte holds no character at all and ends here too.
  if (!length) return EFI_INVALID_PARAMETER;

  std::vector<const Variable*> all = List();
  size_t next = 0;
  // An empty name starts the walk. Any other name must still exist, so deleting the variable last
  // returned makes the next step fail with EFI_INVALID_PARAMETER.
  if (*length != 0) {
    std::u16string_view name(VariableName, *length);
    auto it = std::find_if(all.begin(), all.end(), [&](const Variable* v) {
      return v->name == name && SameGuid(v->guid, *VendorGuid);
    });
    if (it == all.end()) return EFI_INVALID_PARAMETER;
    next = static_cast<size_t>(it - all.begin()) + 1;
  }
  if (next == all.size()) return EFI_NOT_FOUND;

  const Variable& v = *all[next];
  // The size is in bytes and includes the terminator: "Boot0001" needs (8 + 1) * 2 = 18.
  UINTN needed = (v.name.size() + 1) * sizeof(CHAR16);
  if (*VariableNameSize < needed) {
    *VariableNameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(VariableName, v.name.c_str(), needed);
  *VendorGuid = v.guid;
  *VariableNameSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::SetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid,
                                      UINT32 Attributes, UINTN DataSize, const VOID* Data) {
  ++counters_.writes;
  std::u16string name;
  // Write fills in the name once it has been read; on an earlier failure the hook gets an empty
  // name.
  EFI_STATUS status = Write(VariableName, VendorGuid, Attributes, DataSize, Data, &name);
  if (hooks_.write) hooks_.write({name, VendorGuid ? *VendorGuid : EFI_GUID{}, Attributes, DataSize, status});
  return status;
}

// The current call is already counted: after 5 writes, ReportFullFromNthWrite(1) stores 6, and the
// next call raises the counter to 6 and finds the store full.
bool VariableStore::StoreFull() const { return full_from_write_ && counters_.writes >= *full_from_write_; }

EFI_STATUS VariableStore::Write(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                                UINTN DataSize, const VOID* Data, std::u16string* name_out) {
  // Equality makes this fault hit a single call. It precedes every other check, so even a
  // malformed call gets the injected status.
  if (fail_at_write_ && counters_.writes == *fail_at_write_) return fail_status_;
  if (VariableName == nullptr || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  // A name longer than a whole variable may be cannot be stored; the scan
  // stops there instead of running on through the caller's memory.
  std::optional<size_t> length = NameLength(VariableName, MaxNameChars() + 1);
  if (!length || *length == 0) return EFI_INVALID_PARAMETER;
  std::u16string_view name(VariableName, *length);
  *name_out = name;
  if (DataSize != 0 && Data == nullptr) return EFI_INVALID_PARAMETER;
  if (EFI_STATUS s = CheckAttributeBits(Attributes); s != EFI_SUCCESS) return s;
  // The policy is asked only after the arguments have passed, and before the lookup, so it also
  // sees deletions of variables that do not exist.
  if (hooks_.check) {
    if (EFI_STATUS s = hooks_.check(name, *VendorGuid); s != EFI_SUCCESS) return s;
  }

  const bool append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  const UINT32 stored = Attributes & kStoredBits;
  const UINT64 name_size = (*length + 1) * sizeof(CHAR16);

  bool nv = false;
  Variable* existing = FindMutable(name, *VendorGuid, &nv);

  // No access bits, or no data without APPEND_WRITE, delete the variable.
  if ((stored & kAccessBits) == 0 || (DataSize == 0 && !append)) {
    // Deletion comes before the attribute comparison and the full-store test, so it needs no
    // matching attributes and works while the store reports itself full.
    if (existing == nullptr) return EFI_NOT_FOUND;
    Erase(name, *VendorGuid);
    if (hooks_.change) hooks_.change({Variable{std::u16string(name), *VendorGuid, 0, {}}, true});
    return EFI_SUCCESS;
  }
  // Attributes of an existing variable cannot change through a write. This also means that
  // existing lies in the list the new data is meant for, which the space calculation below relies
  // on.
  if (existing != nullptr && existing->attributes != stored) return EFI_INVALID_PARAMETER;
  if (append && DataSize == 0) return EFI_SUCCESS;  // nothing to append
  // Checked before the caller's data is copied: one variable never holds more.
  const UINT64 kept = append && existing != nullptr ? existing->data.size() : 0;
  // Testing DataSize alone first keeps a huge value from wrapping the sum around to a small one.
  if (DataSize > limits_.max_variable_size || name_size + kept + DataSize > limits_.max_variable_size)
    return EFI_INVALID_PARAMETER;
  if (StoreFull()) return EFI_OUT_OF_RESOURCES;

  const UINT8* bytes = static_cast<const UINT8*>(Data);
  std::vector<UINT8> data;
  if (kept != 0) data = existing->data;
  // DataSize is not zero at this point, so Data has been checked to be non-null.
  data.insert(data.end(), bytes, bytes + DataSize);

  const bool to_nv = (stored & EFI_VARIABLE_NON_VOLATILE) != 0;
  const UINT64 capacity = to_nv ? limits_.non_volatile_size : limits_.volatile_size;
  // The old footprint is taken out because the new one replaces it. Appending 4 bytes to a
  // variable with a 6-byte name and 10 bytes of data gives used - 16 + 6 + 14, which is 4 more
  // than before.
  const UINT64 used = Used(to_nv) - (existing ? existing->Footprint() : 0);
  if (used + name_size + data.size() > capacity) return EFI_OUT_OF_RESOURCES;

  if (existing != nullptr) {
    existing->data = std::move(data);  // a rewrite keeps the variable's place
    if (hooks_.change) hooks_.change({*existing, false});
  } else {
    std::vector<Variable>& list = ListOf(to_nv);
    list.push_back(Variable{std::u16string(name), *VendorGuid, stored, std::move(data)});
    if (hooks_.change) hooks_.change({list.back(), false});
  }
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::QueryVariableInfo(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                            UINT64* RemainingVariableStorageSize,
                                            UINT64* MaximumVariableSize) const {
  if (MaximumVariableStorageSize == nullptr || RemainingVariableStorageSize == nullptr ||
      MaximumVariableSize == nullptr)
    return EFI_INVALID_PARAMETER;
  // The question is about a kind of variable: it needs an access bit and
  // is no write mode.
  if ((Attributes & kAccessBits) == 0 || (Attributes & EFI_VARIABLE_APPEND_WRITE)) return EFI_INVALID_PARAMETER;
  if (EFI_STATUS s = CheckAttributeBits(Attributes); s != EFI_SUCCESS) return s;

  // The remaining space is clamped to zero, since SetLimits may lower a capacity below what is
  // already stored and the unsigned difference would wrap.
  const bool nv = (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  const UINT64 capacity = nv ? limits_.non_volatile_size : limits_.volatile_size;
  const UINT64 used = Used(nv);
  *MaximumVariableStorageSize = capacity;
  *RemainingVariableStorageSize = StoreFull() || used >= capacity ? 0 : capacity - used;
  *MaximumVariableSize = limits_.max_variable_size;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Set(std::u16string_view name, const EFI_GUID& guid, UINT32 attributes,
                              std::span<const UINT8> data) {
  // A view need not be terminated, but SetVariable looks for a terminator, hence the copy. Empty
  // data is passed as null and deletes the variable unless APPEND_WRITE is set.
  std::u16string terminated(name);
  return SetVariable(terminated.c_str(), &guid, attributes, data.size(), data.empty() ? nullptr : data.data());
}

void VariableStore::FailNthWrite(UINT64 n, EFI_STATUS status) {
  // Stored as an absolute counter value: with 5 writes done, n = 2 fails call number 7. A second
  // call of this setter replaces the first fault.
  fail_at_write_ = counters_.writes + n;
  fail_status_ = status;
}

void VariableStore::ReportFullFromNthWrite(UINT64 n) { full_from_write_ = counters_.writes + n; }

void VariableStore::ClearFaults() {
  fail_at_write_.reset();
  full_from_write_.reset();
}

VariableStore VariableStore::CopyForNextBoot() const {
  // Only limits and non-volatile variables are handed over; everything else keeps the defaults of
  // a new store.
  VariableStore next(limits_);
  next.non_volatile_ = non_volatile_;
  return next;
}

// Touches neither counters nor hooks, so a change applied here is not reported again.
void VariableStore::ApplyChange(const VariableChange& change) {
  const Variable& v = change.variable;
  bool nv = false;
  Variable* existing = FindMutable(v.name, v.guid, &nv);
  if (change.deleted) {
    Erase(v.name, v.guid);
  } else if (existing != nullptr && existing->attributes == v.attributes) {
    // Replacing only the data keeps the position, just as a rewrite in Write does.
    existing->data = v.data;
  } else {
    // Reached for a new variable, where Erase finds nothing, and for one with other attributes,
    // which may belong in the other list; both go to the end.
    Erase(v.name, v.guid);
    ListOf(v.NonVolatile()).push_back(v);
  }
}

}  // namespace emulator
