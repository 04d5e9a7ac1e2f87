/*
 * Backs a boot services table with in-memory bookkeeping that tests can read back. Table entries
 * are plain function pointers without an object argument, so each filled slot holds a thunk that
 * forwards to the one current instance. That instance must exist before driver code calls through
 * the table and must outlive the last such call. Pool blocks, handles, events and the TPL all live
 * in its members, and misuse of pool or TPL is reported as a test failure at the call.
 */
#include "tests/support/fake_boot_services.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {
namespace {

// Set by the constructor and cleared by the destructor; while it is null, a call through any thunk
// aborts in Current().
FakeBootServices* gCurrent = nullptr;

EFI_STATUS EFIAPI AllocatePoolThunk(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  return FakeBootServices::Current().AllocatePool(type, size, buffer);
}
EFI_STATUS EFIAPI FreePoolThunk(VOID* buffer) { return FakeBootServices::Current().FreePool(buffer); }
EFI_STATUS EFIAPI InstallProtocolInterfaceThunk(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                EFI_INTERFACE_TYPE type, VOID* interface) {
  return FakeBootServices::Current().InstallProtocolInterface(handle, protocol, type, interface);
}
EFI_STATUS EFIAPI HandleProtocolThunk(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface) {
  return FakeBootServices::Current().HandleProtocol(handle, protocol, interface);
}
EFI_STATUS EFIAPI LocateProtocolThunk(const EFI_GUID* protocol, VOID* registration, VOID** interface) {
  return FakeBootServices::Current().LocateProtocol(protocol, registration, interface);
}
EFI_STATUS EFIAPI CreateEventExThunk(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const VOID* context,
                                     const EFI_GUID* group, EFI_EVENT* event) {
  return FakeBootServices::Current().CreateEventEx(type, tpl, notify, context, group, event);
}
EFI_TPL EFIAPI RaiseTPLThunk(EFI_TPL tpl) { return FakeBootServices::Current().RaiseTPL(tpl); }
VOID EFIAPI RestoreTPLThunk(EFI_TPL tpl) { FakeBootServices::Current().RestoreTPL(tpl); }
EFI_STATUS EFIAPI GetNextMonotonicCountThunk(UINT64* count) {
  return FakeBootServices::Current().GetNextMonotonicCount(count);
}

}  // namespace

FakeBootServices::FakeBootServices() {
  // A second instance would take over the thunks of the first, whose table would then act on the
  // wrong state, so this aborts.
  if (gCurrent != nullptr) std::abort();
  gCurrent = this;
  table_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  table_.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  table_.AllocatePool = AllocatePoolThunk;
  table_.FreePool = FreePoolThunk;
  table_.InstallProtocolInterface = InstallProtocolInterfaceThunk;
  table_.HandleProtocol = HandleProtocolThunk;
  table_.LocateProtocol = LocateProtocolThunk;
  table_.CreateEventEx = CreateEventExThunk;
  table_.RaiseTPL = RaiseTPLThunk;
  table_.RestoreTPL = RestoreTPLThunk;
  table_.GetNextMonotonicCount = GetNextMonotonicCountThunk;
}

FakeBootServices::~FakeBootServices() { gCurrent = nullptr; }

FakeBootServices& FakeBootServices::Current() {
  if (gCurrent == nullptr) std::abort();
  return *gCurrent;
}

std::optional<EFI_MEMORY_TYPE> FakeBootServices::TypeOf(const VOID* buffer) const {
  // Matches only the exact address AllocatePool returned; a pointer into the middle of a buffer
  // gives nullopt.
  auto it = pool_.find(buffer);
  if (it == pool_.end()) return std::nullopt;
  return it->second.type;
}

std::optional<size_t> FakeBootServices::SizeOf(const VOID* buffer) const {
  auto it = pool_.find(buffer);
  if (it == pool_.end()) return std::nullopt;
  return it->second.size;
}

EFI_STATUS FakeBootServices::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  if (buffer == nullptr || type >= EfiMaxMemoryType) return EFI_INVALID_PARAMETER;
  // Counted before the failure check, so a failed request uses up a number, while one rejected for
  // its arguments does not. After 3 calls, FailNthAllocation(2) sets fail_at_ to 5: call 4
  // succeeds, call 5 fails and call 6 succeeds again.
  ++allocations_;
  if (fail_all_ || (fail_at_ && *fail_at_ == allocations_)) return EFI_OUT_OF_RESOURCES;
  // A zero-size request still gets a block of its own, as a pool does.
  auto bytes = std::make_unique<UINT8[]>(size == 0 ? 1 : size);
  // Fresh pool holds garbage, not zeros: code that forgets to fill shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = 0xAF;
  UINT8* block = bytes.get();
  // Moving the unique_ptr leaves the heap block where it is, so the address taken before the move
  // stays valid as key and result.
  pool_[block] = Block{std::move(bytes), size, type};
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS FakeBootServices::FreePool(VOID* buffer) {
  auto it = pool_.find(buffer);
  // A null pointer, a second free and a pointer inside a buffer all end here, because only start
  // addresses of live blocks are keys.
  if (it == pool_.end()) {
    ADD_FAILURE() << "FreePool of " << buffer << ", which is not a live pool buffer";
    return EFI_INVALID_PARAMETER;
  }
  pool_.erase(it);
  return EFI_SUCCESS;
}

EFI_HANDLE FakeBootServices::NewHandle() {
  // The address of the Handle is the handle value. Each sits in its own heap block, so growth of
  // the vector does not change handles already given out.
  handles_.push_back(std::make_unique<Handle>());
  return handles_.back().get();
}

FakeBootServices::Handle* FakeBootServices::Find(EFI_HANDLE handle) const {
  // Compares addresses without dereferencing the argument, so an unknown handle gives null instead
  // of a bad read.
  for (const auto& h : handles_)
    if (h.get() == handle) return h.get();
  return nullptr;
}

EFI_STATUS FakeBootServices::Install(EFI_HANDLE* handle, const EFI_GUID& protocol, VOID* interface) {
  return InstallProtocolInterface(handle, &protocol, EFI_NATIVE_INTERFACE, interface);
}

VOID* FakeBootServices::Interface(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  Handle* h = Find(handle);
  // Null can mean an unknown handle, a protocol that is not on it, or one installed with a null
  // interface.
  if (h == nullptr) return nullptr;
  for (const auto& [guid, interface] : h->protocols)
    if (guid == protocol) return interface;
  return nullptr;
}

EFI_STATUS FakeBootServices::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                      EFI_INTERFACE_TYPE type, VOID* interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  // A null *handle asks for a new handle; any other value must be one made here. *handle is
  // written only once the install has succeeded.
  Handle* h = *handle == nullptr ? static_cast<Handle*>(NewHandle()) : Find(*handle);
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  // A handle carries each protocol at most once, so a lookup by GUID has a single answer.
  for (const auto& entry : h->protocols)
    if (entry.first == *protocol) return EFI_INVALID_PARAMETER;
  h->protocols.emplace_back(*protocol, interface);
  *handle = h;
  return EFI_SUCCESS;
}

EFI_STATUS FakeBootServices::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  Handle* h = Find(handle);
  // An unknown handle is an invalid parameter, while a known one without the protocol is
  // unsupported; *interface is null in both cases.
  if (h == nullptr) return EFI_INVALID_PARAMETER;
  for (const auto& [guid, found] : h->protocols) {
    if (guid == *protocol) {
      *interface = found;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS FakeBootServices::LocateProtocol(const EFI_GUID* protocol, VOID*, VOID** interface) {
  // Counts every call, even those rejected below.
  ++locate_calls_;
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  // With several instances the earliest created handle wins, not the earliest install.
  for (const auto& h : handles_) {
    for (const auto& [guid, found] : h->protocols) {
      if (guid == *protocol) {
        *interface = found;
        return EFI_SUCCESS;
      }
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FakeBootServices::CreateEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const VOID* context,
                                           const EFI_GUID* group, EFI_EVENT* event) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  // Signal and wait events need a notify function; other types may leave it null.
  if ((type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) != 0 && notify == nullptr) return EFI_INVALID_PARAMETER;
  CreatedEvent created{type, tpl, notify, context, std::nullopt};
  // The GUID is copied, so the caller's need not outlive the call; the context is kept as a bare
  // pointer.
  if (group != nullptr) created.group = *group;
  events_.push_back(created);
  // The event value is the address of a separate heap int, unique and stable while the vector
  // grows. The notify function is recorded, not called.
  event_handles_.push_back(std::make_unique<int>(0));
  *event = event_handles_.back().get();
  return EFI_SUCCESS;
}

EFI_TPL FakeBootServices::RaiseTPL(EFI_TPL tpl) {
  const EFI_TPL old = tpl_;
  // Raising to the current level is allowed. A lower level fails the test but still takes effect,
  // and the old level is returned either way.
  if (tpl < tpl_) ADD_FAILURE() << "RaiseTPL to " << tpl << " below the current " << tpl_;
  tpl_ = tpl;
  return old;
}

void FakeBootServices::RestoreTPL(EFI_TPL tpl) {
  // Logged in call order, without comparing against the level RaiseTPL returned.
  restored_.push_back(tpl);
  tpl_ = tpl;
}

// Returns the value before the increment: after SetMonotonicCount(7) the calls give 7, then 8.
EFI_STATUS FakeBootServices::GetNextMonotonicCount(UINT64* count) {
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = monotonic_++;
  return EFI_SUCCESS;
}

}  // namespace test_support
