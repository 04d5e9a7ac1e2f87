/*
 * Keeps the emulated handles, the protocols on them, who has each protocol open and who waits for
 * new ones. A handle is the address of its HandleRecord: live_ tells whether it is still valid and
 * order_ lists the valid ones by number, so the two must change together. Installing appends a
 * ProtocolEntry, then NotifyInstalled queues the handle on matching registrations and signals
 * their events; LocateHandle and LocateProtocol drain those queues. Uninstalling, reinstalling and
 * exclusive opens first disconnect the managing drivers, which can alter the database, so entries
 * are looked up again afterwards.
 */
#include "emulator/core/handle_database.h"

#include <algorithm>

#include "emulator/core/event_services.h"
#include "emulator/core/memory_services.h"
#include "emulator/core/path_bytes.h"
#include "emulator/core/scratch_memory.h"
#include "uefi/protocols/driver_binding.h"

namespace emulator {
namespace {

// OpenProtocol accepts these two alone or together, so later code tests them as bits: BY_DRIVER |
// EXCLUSIVE counts both as a driver's hold and as an exclusive one.
constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;

// Opens that an uninstall simply drops; any other open keeps the interface in use.
bool IsPassiveOpen(UINT32 attributes) {
  return attributes == EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL || attributes == EFI_OPEN_PROTOCOL_GET_PROTOCOL ||
         attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
}

}  // namespace

HandleDatabase::HandleDatabase(EventServices& events, MemoryServices& memory, ScratchMemory& scratch,
                               CallCounters& counters)
    : events_(events), memory_(memory), scratch_(scratch), counters_(counters) {
  // The callback captures this object, so that closing an event also retires the registrations
  // that would signal it.
  events_.SetCloseObserver([this](EFI_EVENT event) { OnEventClosed(event); });
}

// Removes the callback that points at this object; events_ must therefore still exist when the
// database is destroyed.
HandleDatabase::~HandleDatabase() { events_.SetCloseObserver(nullptr); }

HandleDatabase::HandleRecord* HandleDatabase::Find(EFI_HANDLE handle) const {
  auto it = live_.find(handle);
  return it == live_.end() ? nullptr : it->second;
}

// Accepts a null record so that callers can pass the result of Find unchecked. The returned
// pointer refers into the protocols vector and is invalid once a protocol is added to or removed
// from that handle.
HandleDatabase::ProtocolEntry* HandleDatabase::FindProtocol(HandleRecord* record, const EFI_GUID& protocol) {
  if (record == nullptr) return nullptr;
  for (auto& entry : record->protocols)
    if (*entry.guid == protocol) return &entry;
  return nullptr;
}

// Inserting an equal GUID again yields the element already there, so entries of the same protocol
// share one address. Set elements do not move as the set grows, which keeps ProtocolEntry::guid
// and the pointers given out by ProtocolsPerHandle usable.
const EFI_GUID* HandleDatabase::Intern(const EFI_GUID& guid) { return &*guids_.insert(guid).first; }

// The new handle is listed at once but has no protocol yet, so the caller must add one straight
// away.
HandleDatabase::HandleRecord* HandleDatabase::NewHandle() {
  auto record = std::make_unique<HandleRecord>();
  record->number = next_number_++;
  HandleRecord* raw = record.get();
  records_.push_back(std::move(record));
  Revive(raw);
  return raw;
}

// Also brings back a handle whose last protocol was removed. Its number is unchanged, so it
// returns to its old place: with 1 and 3 live, reviving 2 lists 1, 2, 3.
void HandleDatabase::Revive(HandleRecord* record) {
  live_.emplace(record, record);
  order_.emplace(record->number, record);
}

void HandleDatabase::RemoveProtocol(HandleRecord* record, const EFI_GUID& protocol) {
  auto& list = record->protocols;
  list.erase(
      std::remove_if(list.begin(), list.end(), [&](const ProtocolEntry& e) { return *e.guid == protocol; }),
      list.end());
  // A handle that lost the protocol must not be offered to those waiting for it. Reinstalling can
  // queue the same handle twice, and std::remove takes out both.
  for (auto& registration : registrations_) {
    if (!(registration->protocol == protocol)) continue;
    auto& fresh = registration->fresh;
    fresh.erase(std::remove(fresh.begin(), fresh.end(), static_cast<EFI_HANDLE>(record)), fresh.end());
  }
  // The handle stops being valid here, but the record stays in records_, which lets
  // UninstallMultipleProtocolInterfaces revive it.
  if (list.empty()) {
    live_.erase(record);
    order_.erase(record->number);
  }
}

void HandleDatabase::NotifyInstalled(EFI_HANDLE handle, const EFI_GUID& protocol) {
  // Hold the notifications until every registration is signalled, then let
  // them run in TPL order.
  EFI_TPL old = events_.RaiseAtLeast(TPL_NOTIFY);
  // An index stays usable if registrations_ grows while events are signalled; an iterator would
  // not.
  for (size_t i = 0; i < registrations_.size(); ++i) {
    Registration* registration = registrations_[i].get();
    // Registrations whose event was closed remain in this vector, so the live map decides whether
    // the event may still be signalled.
    if (!live_registrations_.count(registration) || !(registration->protocol == protocol)) continue;
    // Queued before the signal, so that the notify function finds the handle when it asks for it.
    registration->fresh.push_back(handle);
    events_.SignalEvent(registration->event);
  }
  events_.RestoreTPL(old);
}

// Takes the registration out of the live map but keeps its memory in registrations_, so the old
// key cannot come to mean a later registration.
void HandleDatabase::OnEventClosed(EFI_EVENT event) {
  for (auto it = live_registrations_.begin(); it != live_registrations_.end();) {
    if (it->second->event == event)
      it = live_registrations_.erase(it);
    else
      ++it;
  }
}

EFI_STATUS HandleDatabase::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                    EFI_INTERFACE_TYPE type, VOID* interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  HandleRecord* record = nullptr;
  if (*handle != nullptr) {
    record = Find(*handle);
    // A handle carries a protocol at most once; this keeps FindProtocol unambiguous.
    if (record == nullptr || FindProtocol(record, *protocol) != nullptr) return EFI_INVALID_PARAMETER;
  } else {
    // Reached after the arguments were checked, so a rejected call leaves no empty handle behind.
    record = NewHandle();
  }
  record->protocols.push_back({Intern(*protocol), interface, {}});
  *handle = record;
  // Comes last: a notify function may run before this returns and must already find the entry and
  // the caller's handle filled in.
  NotifyInstalled(record, *protocol);
  return EFI_SUCCESS;
}

bool HandleDatabase::ReleaseDriverOpens(EFI_HANDLE handle, const EFI_GUID& protocol) {
  // The agents are copied out first, because disconnecting a driver can change the list of opens
  // being walked. A driver with several opens is listed once.
  ScratchVector<EFI_HANDLE> agents(&scratch_);
  if (ProtocolEntry* entry = FindProtocol(Find(handle), protocol)) {
    for (const auto& open : entry->opens)
      if ((open.attributes & kByDriver) &&
          std::find(agents.begin(), agents.end(), open.agent) == agents.end())
        agents.push_back(open.agent);
  }
  // Stopping one driver may remove the handle or unload the next agent, so both are tested before
  // each call.
  for (EFI_HANDLE agent : agents)
    if (IsValid(handle) && IsValid(agent)) DisconnectController(handle, agent, nullptr);
  // If the protocol vanished meanwhile, nobody holds it and the release counts as done.
  ProtocolEntry* entry = FindProtocol(Find(handle), protocol);
  if (entry == nullptr) return true;
  return std::none_of(entry->opens.begin(), entry->opens.end(),
                      [](const OpenEntry& open) { return (open.attributes & kByDriver) != 0; });
}

EFI_STATUS HandleDatabase::UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                      VOID* interface) {
  if (protocol == nullptr || Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  // The caller must name the interface actually installed; a mismatch is refused before any driver
  // is disturbed.
  ProtocolEntry* entry = FindProtocol(Find(handle), *protocol);
  if (entry == nullptr || entry->interface != interface) return EFI_NOT_FOUND;
  // Drivers that manage the interface are asked to let go first.
  bool released = ReleaseDriverOpens(handle, *protocol);
  HandleRecord* record = Find(handle);
  entry = FindProtocol(record, *protocol);
  if (entry == nullptr || entry->interface != interface) return EFI_SUCCESS;  // a driver's Stop removed it
  // Child-controller and exclusive opens block the removal too, even when the drivers let go.
  bool in_use = std::any_of(entry->opens.begin(), entry->opens.end(),
                            [](const OpenEntry& open) { return !IsPassiveOpen(open.attributes); });
  // The removal failed, so the drivers that were already stopped get a chance to start again on
  // the unchanged interface.
  if (!released || in_use) {
    ConnectController(handle, nullptr, nullptr, true);
    return EFI_ACCESS_DENIED;
  }
  RemoveProtocol(record, *protocol);
  return EFI_SUCCESS;
}

// Swaps the interface inside the existing entry, so the handle stays valid and the protocol keeps
// its place in the list. A driver that will not let go blocks the swap; other kinds of open do
// not, and their entries stay recorded.
EFI_STATUS HandleDatabase::ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                      VOID* old_interface, VOID* new_interface) {
  if (protocol == nullptr || Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolEntry* entry = FindProtocol(Find(handle), *protocol);
  if (entry == nullptr || entry->interface != old_interface) return EFI_NOT_FOUND;
  bool released = ReleaseDriverOpens(handle, *protocol);
  // A driver's Stop may have removed or replaced the interface. There is then nothing left to
  // swap, whereas an uninstall treats the same case as success.
  entry = FindProtocol(Find(handle), *protocol);
  if (entry == nullptr || entry->interface != old_interface) return EFI_NOT_FOUND;
  if (!released) {
    ConnectController(handle, nullptr, nullptr, true);
    return EFI_ACCESS_DENIED;
  }
  entry->interface = new_interface;
  // Announced like a fresh installation, so waiting registrations receive this handle again.
  NotifyInstalled(handle, *protocol);
  // The drivers stopped above may now start again on the new interface.
  ConnectController(handle, nullptr, nullptr, true);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::InstallMultipleProtocolInterfaces(EFI_HANDLE* handle, InterfacePairs pairs) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  // Holds back notifications up to TPL_NOTIFY until the whole set is installed or rolled back, so
  // such a callback does not see a half-built handle.
  EFI_TPL old = events_.RaiseAtLeast(TPL_NOTIFY);
  // Tells a new handle from an existing one and is what the caller gets back on failure.
  EFI_HANDLE original = *handle;
  EFI_STATUS status = EFI_SUCCESS;
  size_t installed = 0;
  for (const auto& [guid, interface] : pairs) {
    // A new handle must not duplicate the device path of an existing one.
    if (original == nullptr && guid != nullptr && *guid == EFI_DEVICE_PATH_PROTOCOL_GUID &&
        interface != nullptr) {
      auto* remaining = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(interface);
      EFI_HANDLE existing = nullptr;
      // LocateDevicePath advances remaining past the part that matches an existing handle. If the
      // end node is left, the whole path is taken; a path with one more node leaves that node and
      // is accepted.
      if (LocateDevicePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, &remaining, &existing) == EFI_SUCCESS &&
          path_bytes::IsEndNode(remaining)) {
        status = EFI_ALREADY_STARTED;
        break;
      }
    }
    status = InstallProtocolInterface(handle, guid, EFI_NATIVE_INTERFACE, interface);
    if (EFI_ERROR(status)) break;
    ++installed;
  }
  if (EFI_ERROR(status)) {
    // Undoes the installed pairs from last to first. If pair 2 of 0 to 2 fails, installed is 2 and
    // pairs 1 and 0 are removed; a handle created here dies with pair 0.
    while (installed > 0) {
      --installed;
      UninstallProtocolInterface(*handle, pairs[installed].first, pairs[installed].second);
    }
    *handle = original;
  }
  events_.RestoreTPL(old);
  return status;
}

EFI_STATUS HandleDatabase::UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, InterfacePairs pairs) {
  // This pointer stays usable below even if the handle dies in the loop, since records are not
  // freed with their handles.
  HandleRecord* record = Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  size_t removed = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (const auto& [guid, interface] : pairs) {
    status = UninstallProtocolInterface(handle, guid, interface);
    if (EFI_ERROR(status)) break;
    ++removed;
  }
  if (!EFI_ERROR(status)) return EFI_SUCCESS;
  // Put back what was removed; the handle itself comes back if it died on the way.
  if (!IsValid(handle)) Revive(record);
  // Restores in reverse order of removal, each as a new installation: its notifications are sent
  // again and the protocol goes to the end of the handle's list.
  while (removed > 0) {
    --removed;
    EFI_HANDLE same = handle;
    InstallProtocolInterface(&same, pairs[removed].first, EFI_NATIVE_INTERFACE, pairs[removed].second);
  }
  // A revived handle that got no protocol back is retired again, since a handle without protocols
  // must not be listed.
  if (record->protocols.empty()) {
    live_.erase(record);
    order_.erase(record->number);
  }
  // The individual reason is not passed on: an EFI_ACCESS_DENIED from one pair is reported as this
  // status too.
  return EFI_INVALID_PARAMETER;
}

// The open is recorded under the core image without a controller, as a passive kind that does not
// block a later uninstall.
EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface) {
  return OpenProtocol(handle, protocol, interface, core_image_, nullptr,
                      EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS HandleDatabase::OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface,
                                        EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (interface == nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_INVALID_PARAMETER;
  if (Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  // The value is matched whole, so BY_DRIVER | EXCLUSIVE is the one combination accepted;
  // BY_DRIVER | GET_PROTOCOL, for instance, falls to the default.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      // A child must be a different handle from the one whose protocol it uses.
      if (!IsValid(agent) || !IsValid(controller) || controller == handle) return EFI_INVALID_PARAMETER;
      break;
    case kByDriver:
    case kByDriver | kExclusive:
      if (!IsValid(agent) || !IsValid(controller)) return EFI_INVALID_PARAMETER;
      break;
    case kExclusive:
      if (!IsValid(agent)) return EFI_INVALID_PARAMETER;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry* entry = FindProtocol(Find(handle), *protocol);
  if (entry == nullptr) {
    if (interface != nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = nullptr;
    return EFI_UNSUPPORTED;
  }

  // Passive and child opens skip this conflict check and succeed even on an interface held
  // exclusively.
  if ((attributes & (kByDriver | kExclusive)) != 0) {
    ScratchVector<EFI_HANDLE> to_disconnect(&scratch_);
    // With driver A holding BY_DRIVER, A asking BY_DRIVER again is told it already started, B
    // asking BY_DRIVER is denied, and B asking BY_DRIVER | EXCLUSIVE puts A on the list to
    // disconnect.
    for (const auto& open : entry->opens) {
      bool same_agent = open.agent == agent;
      if ((open.attributes & kExclusive) != 0) {
        // Held exclusively: only the same driver asking the same way is told it already has it.
        if (same_agent && open.attributes == attributes && (attributes & kByDriver)) {
          *interface = entry->interface;
          return EFI_ALREADY_STARTED;
        }
        return EFI_ACCESS_DENIED;
      }
      if ((open.attributes & kByDriver) == 0) continue;
      if (same_agent && (attributes & kByDriver)) {
        *interface = entry->interface;
        return EFI_ALREADY_STARTED;
      }
      // The drivers are gathered here and disconnected after the loop, because disconnecting
      // changes the opens being walked.
      if ((attributes & kExclusive) == 0) return EFI_ACCESS_DENIED;
      if (std::find(to_disconnect.begin(), to_disconnect.end(), open.agent) == to_disconnect.end())
        to_disconnect.push_back(open.agent);
    }
    // An exclusive open first asks the drivers that have the interface to let go.
    for (EFI_HANDLE other : to_disconnect)
      if (IsValid(handle) && IsValid(other)) DisconnectController(handle, other, nullptr);
    // The stopped drivers may have uninstalled the protocol, which would leave the old entry
    // pointer dangling.
    entry = FindProtocol(Find(handle), *protocol);
    if (entry == nullptr) return EFI_UNSUPPORTED;
    // A driver that refused to stop, or one that took the interface meanwhile, still wins over
    // this request.
    for (const auto& open : entry->opens)
      if ((open.attributes & kByDriver) != 0 && open.agent != agent) return EFI_ACCESS_DENIED;
  }

  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    // Repeating the same agent, controller and attributes raises the count of one entry: two equal
    // calls leave one entry with count 2. A test open is not recorded.
    auto same = std::find_if(entry->opens.begin(), entry->opens.end(), [&](const OpenEntry& open) {
      return open.agent == agent && open.controller == controller && open.attributes == attributes;
    });
    if (same != entry->opens.end())
      ++same->count;
    else
      entry->opens.push_back({agent, controller, attributes, 1});
    *interface = entry->interface;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                         EFI_HANDLE controller) {
  if (protocol == nullptr || Find(handle) == nullptr || !IsValid(agent)) return EFI_INVALID_PARAMETER;
  if (controller != nullptr && !IsValid(controller)) return EFI_INVALID_PARAMETER;
  ProtocolEntry* entry = FindProtocol(Find(handle), *protocol);
  if (entry == nullptr) return EFI_NOT_FOUND;
  auto& opens = entry->opens;
  // Matches without regard to attributes or count, so one close drops every open of this agent and
  // controller on the protocol, even one with count 2.
  auto kept = std::remove_if(opens.begin(), opens.end(), [&](const OpenEntry& open) {
    return open.agent == agent && open.controller == controller;
  });
  if (kept == opens.end()) return EFI_NOT_FOUND;
  opens.erase(kept, opens.end());
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                   EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries,
                                                   UINTN* count) {
  if (protocol == nullptr || entries == nullptr || count == nullptr || Find(handle) == nullptr)
    return EFI_INVALID_PARAMETER;
  ProtocolEntry* entry = FindProtocol(Find(handle), *protocol);
  if (entry == nullptr) return EFI_NOT_FOUND;
  UINTN n = entry->opens.size();
  VOID* buffer = nullptr;
  // The result is a snapshot in pool memory that the caller must free; later opens and closes do
  // not show in it.
  if (EFI_ERROR(memory_.AllocatePool(EfiBootServicesData, n * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY),
                                     &buffer)))
    return EFI_OUT_OF_RESOURCES;
  auto* out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(buffer);
  for (UINTN i = 0; i < n; ++i) {
    const OpenEntry& open = entry->opens[i];
    out[i] = {open.agent, open.controller, open.attributes, open.count};
  }
  *entries = out;
  *count = n;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocols, UINTN* count) {
  HandleRecord* record = Find(handle);
  if (record == nullptr || protocols == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  UINTN n = record->protocols.size();
  VOID* buffer = nullptr;
  if (EFI_ERROR(memory_.AllocatePool(EfiBootServicesData, n * sizeof(EFI_GUID*), &buffer)))
    return EFI_OUT_OF_RESOURCES;
  auto* out = static_cast<EFI_GUID**>(buffer);
  // The array belongs to the caller, but the GUIDs it points to are the database's shared copies
  // and must not be changed or freed.
  for (UINTN i = 0; i < n; ++i) out[i] = const_cast<EFI_GUID*>(record->protocols[i].guid);
  *protocols = out;
  *count = n;
  return EFI_SUCCESS;
}

// The queue starts empty, so handles that already carry the protocol are not reported; the caller
// has to locate those separately. The record's address becomes the registration key.
EFI_STATUS HandleDatabase::RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event,
                                                  VOID** registration) {
  if (protocol == nullptr || registration == nullptr || !events_.IsValid(event)) return EFI_INVALID_PARAMETER;
  auto record = std::make_unique<Registration>();
  record->protocol = *protocol;
  record->event = event;
  Registration* raw = record.get();
  registrations_.push_back(std::move(record));
  live_registrations_.emplace(raw, raw);
  *registration = raw;
  return EFI_SUCCESS;
}

// The key is looked up without being dereferenced, so one whose event was closed yields null.
HandleDatabase::Registration* HandleDatabase::FindRegistration(VOID* key) const {
  auto it = live_registrations_.find(key);
  return it == live_registrations_.end() ? nullptr : it->second;
}

EFI_HANDLE HandleDatabase::NextFresh(Registration* registration) {
  // Skip handles that lost the protocol again before anyone asked.
  while (!registration->fresh.empty()) {
    EFI_HANDLE handle = registration->fresh.front();
    // The handle is left at the front of the queue; the caller pops it once it has really been
    // delivered.
    if (FindProtocol(Find(handle), registration->protocol) != nullptr) return handle;
    registration->fresh.pop_front();
  }
  return nullptr;
}

// The matches are collected before the buffer is judged, so a call with size 0 and a null buffer
// is a valid way to ask for the size. With 3 matches and 8-byte handles it returns
// EFI_BUFFER_TOO_SMALL and sets the size to 24.
EFI_STATUS HandleDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol,
                                        VOID* search_key, UINTN* buffer_size, EFI_HANDLE* buffer) {
  if (buffer_size == nullptr) return EFI_INVALID_PARAMETER;
  ScratchVector<EFI_HANDLE> found(&scratch_);
  Registration* registration = nullptr;
  switch (type) {
    case AllHandles:
      for (const auto& [number, record] : order_) found.push_back(record);
      break;
    case ByProtocol:
      if (protocol == nullptr) return EFI_INVALID_PARAMETER;
      for (const auto& [number, record] : order_)
        if (FindProtocol(record, *protocol) != nullptr) found.push_back(record);
      break;
    case ByRegisterNotify:
      registration = FindRegistration(search_key);
      if (registration == nullptr) return EFI_INVALID_PARAMETER;
      // One new handle per call.
      if (EFI_HANDLE next = NextFresh(registration)) found.push_back(next);
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (found.empty()) return EFI_NOT_FOUND;
  UINTN needed = found.size() * sizeof(EFI_HANDLE);
  if (*buffer_size < needed) {
    *buffer_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::copy(found.begin(), found.end(), buffer);
  *buffer_size = needed;
  // Consumed after the copy, so a call that failed for lack of space gets the same handle next
  // time.
  if (registration != nullptr) registration->fresh.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol,
                                              VOID* search_key, UINTN* count, EFI_HANDLE** buffer) {
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  *count = 0;
  *buffer = nullptr;
  UINTN size = 0;
  // Asks for the size first. For a notify search this leaves the handle queued, and the second
  // call below delivers and consumes it.
  EFI_STATUS status = LocateHandle(type, protocol, search_key, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status == EFI_SUCCESS ? EFI_NOT_FOUND : status;
  VOID* pool = nullptr;
  if (EFI_ERROR(memory_.AllocatePool(EfiBootServicesData, size, &pool))) return EFI_OUT_OF_RESOURCES;
  status = LocateHandle(type, protocol, search_key, &size, static_cast<EFI_HANDLE*>(pool));
  // The matches can change between the two calls; the pool is then given back and the caller keeps
  // the count of 0 and null buffer set above.
  if (EFI_ERROR(status)) {
    memory_.FreePool(pool);
    return status;
  }
  *buffer = static_cast<EFI_HANDLE*>(pool);
  *count = size / sizeof(EFI_HANDLE);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  if (registration != nullptr) {
    Registration* record = FindRegistration(registration);
    // A key registered for another protocol is refused, so its queue is not consumed by mistake.
    if (record == nullptr || !(record->protocol == *protocol)) return EFI_NOT_FOUND;
    EFI_HANDLE next = NextFresh(record);
    if (next == nullptr) return EFI_NOT_FOUND;
    // NextFresh has just confirmed that this handle carries the protocol, so the lookup below
    // cannot return null.
    record->fresh.pop_front();
    *interface = FindProtocol(Find(next), *protocol)->interface;
    return EFI_SUCCESS;
  }
  // Without a registration the earliest created handle that carries the protocol wins.
  for (const auto& [number, record] : order_) {
    if (ProtocolEntry* entry = FindProtocol(record, *protocol)) {
      *interface = entry->interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

std::vector<EFI_HANDLE> HandleDatabase::Handles() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& [number, record] : order_) handles.push_back(record);
  return handles;
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID& protocol) const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& [number, record] : order_)
    if (FindProtocol(record, protocol) != nullptr) handles.push_back(record);
  return handles;
}

// Null can also mean that the protocol is present with a null interface, which installing allows;
// Protocols tells the two apart.
VOID* HandleDatabase::Interface(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  ProtocolEntry* entry = FindProtocol(Find(handle), protocol);
  return entry == nullptr ? nullptr : entry->interface;
}

std::vector<EFI_GUID> HandleDatabase::Protocols(EFI_HANDLE handle) const {
  std::vector<EFI_GUID> guids;
  if (HandleRecord* record = Find(handle))
    for (const auto& entry : record->protocols) guids.push_back(*entry.guid);
  return guids;
}

std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> HandleDatabase::OpenInformation(
    EFI_HANDLE handle, const EFI_GUID& protocol) const {
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> info;
  if (ProtocolEntry* entry = FindProtocol(Find(handle), protocol))
    for (const auto& open : entry->opens)
      info.push_back({open.agent, open.controller, open.attributes, open.count});
  return info;
}

// A child opened through several protocols of the controller appears once, and children whose
// handles have died are left out.
std::vector<EFI_HANDLE> HandleDatabase::Children(EFI_HANDLE controller) const {
  std::vector<EFI_HANDLE> children;
  if (HandleRecord* record = Find(controller)) {
    for (const auto& entry : record->protocols)
      for (const auto& open : entry.opens)
        if (open.attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER && IsValid(open.controller) &&
            std::find(children.begin(), children.end(), open.controller) == children.end())
          children.push_back(open.controller);
  }
  return children;
}

// Erases the records directly without calling any driver's Stop, so it does not disconnect
// anything itself.
void HandleDatabase::CloseOpensBy(EFI_HANDLE agent) {
  for (auto& [number, record] : order_)
    for (auto& entry : record->protocols)
      entry.opens.erase(std::remove_if(entry.opens.begin(), entry.opens.end(),
                                       [&](const OpenEntry& open) { return open.agent == agent; }),
                        entry.opens.end());
}

// Numbers start at 1, so 0 stands for a handle that is not valid.
UINT64 HandleDatabase::HandleNumber(EFI_HANDLE handle) const {
  HandleRecord* record = Find(handle);
  return record == nullptr ? 0 : record->number;
}

}  // namespace emulator
