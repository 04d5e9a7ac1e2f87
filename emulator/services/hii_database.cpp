/*
 * Implements the HII database behind a C protocol table. Each database call enters through a free
 * function that finds the owning HiiDatabase from the protocol pointer, or answers directly where
 * keyboard layouts are concerned. Lists from a caller pass through ParsePackageList before
 * anything is stored, and leave again through Export, which rebuilds the headers and the end
 * package. Registered lists and notification callbacks sit in two vectors and draw their handles
 * from one shared counter. Changes to a list are announced through Notify, whose callbacks run
 * inside the call that caused them.
 */
#include "emulator/services/hii_database.h"

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// Handles are numbers in a range no pointer lives in: opaque, never reused.
constexpr uintptr_t kHandleBase = 0x4849000000000000ULL;

// Declared ahead of the entry functions that use it. The protocol pointer is dereferenced without
// a test, so an entry has to reject null before calling.
HiiDatabase& Owner(const EFI_HII_DATABASE_PROTOCOL* This);

EFI_STATUS EFIAPI NewPackageListEntry(const EFI_HII_DATABASE_PROTOCOL* This, const EFI_HII_PACKAGE_LIST_HEADER* list,
                                      EFI_HANDLE driver, EFI_HII_HANDLE* handle) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).NewPackageList(list, driver, handle);
}
EFI_STATUS EFIAPI RemovePackageListEntry(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE handle) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).RemovePackageList(handle);
}
EFI_STATUS EFIAPI UpdatePackageListEntry(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE handle,
                                         const EFI_HII_PACKAGE_LIST_HEADER* list) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).UpdatePackageList(handle, list);
}
EFI_STATUS EFIAPI ListPackageListsEntry(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 type, const EFI_GUID* guid,
                                        UINTN* length, EFI_HII_HANDLE* handles) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).ListPackageLists(type, guid, length, handles);
}
EFI_STATUS EFIAPI ExportPackageListsEntry(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE handle, UINTN* size,
                                          EFI_HII_PACKAGE_LIST_HEADER* buffer) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).ExportPackageLists(handle, size, buffer);
}
EFI_STATUS EFIAPI RegisterPackageNotifyEntry(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 type, const EFI_GUID* guid,
                                             EFI_HII_DATABASE_NOTIFY notify, EFI_HII_DATABASE_NOTIFY_TYPE when,
                                             EFI_HANDLE* notify_handle) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).RegisterPackageNotify(type, guid, notify, when, notify_handle);
}
EFI_STATUS EFIAPI UnregisterPackageNotifyEntry(const EFI_HII_DATABASE_PROTOCOL* This,
                                               EFI_HANDLE notify_handle) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).UnregisterPackageNotify(notify_handle);
}
// No keyboard layout packages are kept.
EFI_STATUS EFIAPI FindKeyboardLayoutsEntry(const EFI_HII_DATABASE_PROTOCOL*, UINT16* length, EFI_GUID*) noexcept {
  // The null test comes first, so a bad call is told apart from an empty result; the length itself
  // is left as it was.
  if (length == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI GetKeyboardLayoutEntry(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID*, UINT16* length,
                                         EFI_HII_KEYBOARD_LAYOUT*) noexcept {
  if (length == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI SetKeyboardLayoutEntry(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID* guid) noexcept {
  return guid == nullptr ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI GetPackageListHandleEntry(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE handle,
                                            EFI_HANDLE* driver) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return Owner(This).GetPackageListHandle(handle, driver);
}

// Tells whether a package answers a type filter. The GUID is read only for
// EFI_HII_PACKAGE_TYPE_GUID, so it may be null for other types but must be set for that one;
// ListPackageLists and RegisterPackageNotify both enforce this. A GUID package shorter than 4 + 16
// = 20 bytes has no complete GUID and never matches.
bool Matches(const HiiPackage& package, UINT8 type, const EFI_GUID* guid) {
  if (type == EFI_HII_PACKAGE_TYPE_ALL) return true;
  if (package.type != type) return false;
  if (type != EFI_HII_PACKAGE_TYPE_GUID) return true;
  // A GUID package carries its GUID right after the package header.
  return package.bytes.size() >= 4 + sizeof(EFI_GUID) && std::memcmp(package.bytes.data() + 4, guid, 16) == 0;
}

}  // namespace

namespace {
HiiDatabase& Owner(const EFI_HII_DATABASE_PROTOCOL* This) { return HiiDatabase::From(This); }
}  // namespace

// Walks the packages by their own lengths, starting behind the list header. The smallest accepted
// list is that header (20 bytes) plus a 4-byte end package: with length 24 the walk starts at 20,
// reads size 4 and the end type, and returns an empty vector, which is distinct from nullopt.
std::optional<std::vector<HiiPackage>> ParsePackageList(const UINT8* list, size_t length) {
  if (length < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return std::nullopt;
  std::vector<HiiPackage> packages;
  for (size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);;) {
    // The subtraction cannot wrap: the position starts no higher than the length, and the size
    // test below keeps each step within what is left.
    if (length - at < sizeof(EFI_HII_PACKAGE_HEADER)) return std::nullopt;  // no end package
    const UINT32 size = HiiPackageLength(list + at);
    const UINT8 type = HiiPackageType(list + at);
    // The lower bound also guarantees progress, since a package of length 0 would leave the
    // position unchanged and loop forever.
    if (size < sizeof(EFI_HII_PACKAGE_HEADER) || size > length - at) return std::nullopt;
    // Tested after the size check, so an end package must fit as well. Bytes behind it are
    // ignored.
    if (type == EFI_HII_PACKAGE_END) return packages;
    HiiPackage package;
    package.type = type;
    if (type == EFI_HII_PACKAGE_STRINGS) {
      package.strings = ParseStringPackage({list + at, size});
      // One malformed string package refuses the whole list, so callers never see a partial
      // result.
      if (!package.strings) return std::nullopt;
    } else {
      package.bytes.assign(list + at, list + at + size);
    }
    packages.push_back(std::move(package));
    at += size;
  }
}

HiiDatabase::HiiDatabase() {
  database_.owner = this;
  // Positional initialisation: the order here has to follow the member order of
  // EFI_HII_DATABASE_PROTOCOL.
  database_.protocol = {NewPackageListEntry,        RemovePackageListEntry,      UpdatePackageListEntry,
                        ListPackageListsEntry,      ExportPackageListsEntry,     RegisterPackageNotifyEntry,
                        UnregisterPackageNotifyEntry, FindKeyboardLayoutsEntry,  GetKeyboardLayoutEntry,
                        SetKeyboardLayoutEntry,     GetPackageListHandleEntry};
  // From casts a protocol pointer back to the enclosing instance, which is right only while the
  // protocol is its first member.
  static_assert(offsetof(DatabaseInstance, protocol) == 0 && offsetof(StringInstance, protocol) == 0);
  strings_.owner = this;
  InitializeStringProtocol();
}

HiiDatabase::~HiiDatabase() = default;

HiiDatabase& HiiDatabase::From(const EFI_HII_DATABASE_PROTOCOL* protocol) {
  return *reinterpret_cast<const DatabaseInstance*>(protocol)->owner;
}

// The interfaces installed here point into this object, so it has to stay alive as long as anyone
// can call them.
EFI_STATUS HiiDatabase::Install() {
  EFI_BOOT_SERVICES* bs = Platform::Current().BootServices();
  // A null handle makes the boot service create a new one and store it in protocol_handle_; the
  // second call then adds the string protocol to that same handle.
  EFI_STATUS status = bs->InstallProtocolInterface(&protocol_handle_, &EFI_HII_DATABASE_PROTOCOL_GUID,
                                                   EFI_NATIVE_INTERFACE, &database_.protocol);
  if (EFI_ERROR(status)) return status;
  return bs->InstallProtocolInterface(&protocol_handle_, &EFI_HII_STRING_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                      &strings_.protocol);
}

std::vector<EFI_HII_HANDLE> HiiDatabase::Handles() const {
  std::vector<EFI_HII_HANDLE> handles;
  for (const auto& entry : entries_) handles.push_back(entry->handle);
  return handles;
}

// Linear search. The pointer survives later registrations, because the vector owns entries through
// unique_ptr and only moves those pointers when it grows. It ends with RemovePackageList.
HiiDatabase::Entry* HiiDatabase::FindEntry(EFI_HII_HANDLE handle) {
  for (auto& entry : entries_)
    if (entry->handle == handle) return entry.get();
  return nullptr;
}

// The non-const overload modifies nothing itself, so the const one can share its search.
const HiiDatabase::Entry* HiiDatabase::FindEntry(EFI_HII_HANDLE handle) const {
  return const_cast<HiiDatabase*>(this)->FindEntry(handle);
}

// The result still belongs to the database: an update changes its packages in place, and removing
// the list destroys it.
const HiiPackageList* HiiDatabase::Find(EFI_HII_HANDLE handle) const {
  const Entry* entry = FindEntry(handle);
  return entry != nullptr ? &entry->list : nullptr;
}

void HiiDatabase::Notify(const Entry& entry, const HiiPackage& package, EFI_HII_DATABASE_NOTIFY_TYPE what) {
  // String packages have no stored bytes and are serialized here, once for all callbacks. The
  // buffer is local, so a callback must copy what it wants to keep.
  std::vector<UINT8> bytes = package.strings ? SerializeStringPackage(*package.strings) : package.bytes;
  // Walked by index with the size read afresh each round, because a callback may register another
  // notification and make the vector reallocate, which would break iterators.
  for (size_t i = 0; i < notifications_.size(); ++i) {
    const Notification& n = *notifications_[i];
    // The registered value is a bit mask and the event a single bit, so one registration for new
    // and removed packages hears both events but not added ones.
    if ((n.when & what) == 0 || !Matches(package, n.type, &n.guid)) continue;
    n.notify(package.type, n.type == EFI_HII_PACKAGE_TYPE_GUID ? &n.guid : nullptr,
             reinterpret_cast<const EFI_HII_PACKAGE_HEADER*>(bytes.data()), entry.handle, what);
  }
}

EFI_STATUS HiiDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver,
                                       EFI_HII_HANDLE* handle) {
  if (list == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  const auto* bytes = reinterpret_cast<const UINT8*>(list);
  // The length comes from the caller's own header. Parsing finishes before an entry is created, so
  // a refused list leaves the database, the counter and the output handle untouched.
  auto packages = ParsePackageList(bytes, list->PackageLength);
  if (!packages) return EFI_INVALID_PARAMETER;
  auto entry = std::make_unique<Entry>();
  // The counter starts at 1, so a first registration yields 0x4849000000000001.
  entry->handle = reinterpret_cast<EFI_HII_HANDLE>(kHandleBase + next_handle_++);
  entry->list.guid = list->PackageListGuid;
  entry->list.driver_handle = driver;
  entry->list.packages = std::move(*packages);
  *handle = entry->handle;
  // Stored before the callbacks run, so that a callback can already look up or export the handle
  // it is given.
  entries_.push_back(std::move(entry));
  ++registrations_;
  // Refers to the Entry itself, not to its slot in the vector, so it stays valid if a callback
  // registers another list.
  const Entry& added = *entries_.back();
  for (const HiiPackage& package : added.list.packages) Notify(added, package, EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::RemovePackageList(EFI_HII_HANDLE handle) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->handle != handle) continue;
    // Announced before the erase: callbacks still find the list under its handle, and the package
    // they are shown still exists.
    for (const HiiPackage& package : (*it)->list.packages) Notify(**it, package, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
    entries_.erase(it);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// Packages of the new list replace those of the same type (string packages:
// of the same language); the others are added.
EFI_STATUS HiiDatabase::UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER* list) {
  if (list == nullptr) return EFI_INVALID_PARAMETER;
  Entry* entry = FindEntry(handle);
  if (entry == nullptr) return EFI_NOT_FOUND;
  // An unknown handle is reported before the new list is parsed. Parsing is all or nothing, so a
  // malformed list changes no package. The entry's own GUID and driver handle are kept even if the
  // new header differs.
  auto packages = ParsePackageList(reinterpret_cast<const UINT8*>(list), list->PackageLength);
  if (!packages) return EFI_INVALID_PARAMETER;
  for (HiiPackage& package : *packages) {
    auto& kept = entry->list.packages;
    // With en-US and fr-FR strings stored, an update carrying en-US drops the old en-US package,
    // leaves fr-FR and appends the new one, so a replaced package moves to the end.
    std::erase_if(kept, [&](const HiiPackage& old) {
      if (old.type != package.type) return false;
      // Only string packages have `strings` set, and the types are equal at this point, so the old
      // package's strings exist whenever they are read.
      return !package.strings || old.strings->language == package.strings->language;
    });
    kept.push_back(std::move(package));
    // Passes the stored copy, since the parsed package has just been moved from.
    Notify(*entry, kept.back(), EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::ListPackageLists(UINT8 type, const EFI_GUID* guid, UINTN* length, EFI_HII_HANDLE* handles) {
  if (length == nullptr || (*length != 0 && handles == nullptr)) return EFI_INVALID_PARAMETER;
  // A GUID must be given exactly when the type is GUID; giving one with another type is refused
  // too.
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> found;
  for (const auto& entry : entries_) {
    // Starting from true for the ALL type includes lists that hold no packages.
    bool any = type == EFI_HII_PACKAGE_TYPE_ALL;
    for (const HiiPackage& package : entry->list.packages) any = any || Matches(package, type, guid);
    if (any) found.push_back(entry->handle);
  }
  // The length is left unchanged in this case. Past this line at least one handle is needed, so a
  // null buffer, accepted only with length 0, ends at the size test and never reaches the copy.
  if (found.empty()) return EFI_NOT_FOUND;
  const UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
  // Saved before the length is overwritten. Three matches with 8-byte handles need 24 bytes: a
  // caller offering 16 gets 24 back with EFI_BUFFER_TOO_SMALL and can retry.
  const UINTN offered = *length;
  *length = needed;
  if (offered < needed) return EFI_BUFFER_TOO_SMALL;
  std::memcpy(handles, found.data(), needed);
  return EFI_SUCCESS;
}

std::vector<UINT8> HiiDatabase::Export(const Entry& entry) const {
  // Reserves room for the header, which is written last because it holds the total length.
  std::vector<UINT8> out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  for (const HiiPackage& package : entry.list.packages) {
    const std::vector<UINT8> bytes = package.strings ? SerializeStringPackage(*package.strings) : package.bytes;
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // Parsing dropped the end package, so one is added again. A list with a single 10-byte package
  // comes to 20 + 10 + 4 = 34 bytes.
  out.resize(out.size() + sizeof(EFI_HII_PACKAGE_HEADER));
  SetHiiPackageHeader(out.data() + out.size() - 4, 4, EFI_HII_PACKAGE_END);
  EFI_HII_PACKAGE_LIST_HEADER header{entry.list.guid, static_cast<UINT32>(out.size())};
  std::memcpy(out.data(), &header, sizeof header);
  return out;
}

EFI_STATUS HiiDatabase::ExportPackageLists(EFI_HII_HANDLE handle, UINTN* size, EFI_HII_PACKAGE_LIST_HEADER* buffer) {
  if (size == nullptr || (*size != 0 && buffer == nullptr)) return EFI_INVALID_PARAMETER;
  std::vector<UINT8> bytes;
  // A null handle exports all lists back to back. Each keeps its own header and end package, so a
  // reader can step from one to the next by PackageLength.
  if (handle == nullptr) {
    for (const auto& entry : entries_) {
      const std::vector<UINT8> one = Export(*entry);
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
  } else {
    const Entry* entry = FindEntry(handle);
    if (entry == nullptr) return EFI_NOT_FOUND;
    bytes = Export(*entry);
  }
  const UINTN offered = *size;
  *size = bytes.size();
  if (offered < bytes.size()) return EFI_BUFFER_TOO_SMALL;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::RegisterPackageNotify(UINT8 type, const EFI_GUID* guid, EFI_HII_DATABASE_NOTIFY notify,
                                              EFI_HII_DATABASE_NOTIFY_TYPE when, EFI_HANDLE* notify_handle) {
  if (notify == nullptr || notify_handle == nullptr) return EFI_INVALID_PARAMETER;
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  auto n = std::make_unique<Notification>();
  // The offset places notification handles at 0x4849800000000000 and up, apart from package list
  // handles although both use the same counter.
  n->handle = reinterpret_cast<EFI_HANDLE>(kHandleBase + 0x800000000000ULL + next_handle_++);
  n->type = type;
  // The GUID is copied, so the caller's may go away after the call. The zero value is a filler
  // that Matches does not read for other types.
  n->guid = guid != nullptr ? *guid : EFI_GUID{};
  n->notify = notify;
  n->when = when;
  *notify_handle = n->handle;
  notifications_.push_back(std::move(n));
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::UnregisterPackageNotify(EFI_HANDLE notify_handle) {
  // Comparing sizes shows whether the handle was known. Handles are unique, so at most one
  // registration goes.
  auto before = notifications_.size();
  std::erase_if(notifications_, [&](const auto& n) { return n->handle == notify_handle; });
  return notifications_.size() != before ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS HiiDatabase::GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE* driver) {
  if (driver == nullptr) return EFI_INVALID_PARAMETER;
  const Entry* entry = FindEntry(handle);
  // An unknown handle is an invalid parameter here, unlike in the other methods; EFI_NOT_FOUND
  // means that the list exists but was registered without a driver handle.
  if (entry == nullptr) return EFI_INVALID_PARAMETER;
  if (entry->list.driver_handle == nullptr) return EFI_NOT_FOUND;
  *driver = entry->list.driver_handle;
  return EFI_SUCCESS;
}

}  // namespace emulator
