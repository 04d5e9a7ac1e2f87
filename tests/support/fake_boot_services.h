// A small stand-in for the boot services, for unit tests of driver code that
// needs pool, protocols, events, TPL and the monotonic count and nothing
// more. It is meant to give way to the emulator's core services: tests reach
// it only through TestPlatform (test_platform.h), whose interface stays
// when the emulator takes over.
//
// Pool buffers are separate heap blocks, so AddressSanitizer reports any read
// or write past the size that was asked for. Services the fake does not
// offer are null in its table.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "uefi/uefi.h"

namespace test_support {

struct CreatedEvent {
  UINT32 type = 0;
  EFI_TPL notify_tpl = 0;
  EFI_EVENT_NOTIFY notify = nullptr;
  const VOID* context = nullptr;
  std::optional<EFI_GUID> group;
};

class FakeBootServices {
 public:
  // Becomes the current instance; there is one at a time.
  FakeBootServices();
  ~FakeBootServices();
  FakeBootServices(const FakeBootServices&) = delete;
  FakeBootServices& operator=(const FakeBootServices&) = delete;

  EFI_BOOT_SERVICES* Table() { return &table_; }

  // Pool: live buffers, their type and size, and fault injection.
  size_t LiveAllocations() const { return pool_.size(); }
  size_t AllocationCount() const { return allocations_; }
  std::optional<EFI_MEMORY_TYPE> TypeOf(const VOID* buffer) const;
  std::optional<size_t> SizeOf(const VOID* buffer) const;
  // The n-th AllocatePool call from now on (n = 1 is the next) fails with
  // EFI_OUT_OF_RESOURCES.
  void FailNthAllocation(size_t n) { fail_at_ = allocations_ + n; }
  // Every AllocatePool call fails while set.
  void FailAllAllocations(bool fail) { fail_all_ = fail; }

  // Protocols, in install order.
  EFI_HANDLE NewHandle();
  EFI_STATUS Install(EFI_HANDLE* handle, const EFI_GUID& protocol, VOID* interface);
  size_t HandleCount() const { return handles_.size(); }
  // Interface of `protocol` on `handle`, or null.
  VOID* Interface(EFI_HANDLE handle, const EFI_GUID& protocol) const;
  size_t LocateProtocolCalls() const { return locate_calls_; }

  // Events created so far.
  const std::vector<CreatedEvent>& Events() const { return events_; }

  // TPL: the current level and every level RestoreTPL was asked for.
  EFI_TPL CurrentTpl() const { return tpl_; }
  void SetCurrentTpl(EFI_TPL tpl) { tpl_ = tpl; }
  const std::vector<EFI_TPL>& RestoredTpls() const { return restored_; }

  void SetMonotonicCount(UINT64 count) { monotonic_ = count; }

  static FakeBootServices& Current();

  // The services behind the table.
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  EFI_STATUS FreePool(VOID* buffer);
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                      VOID* interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface);
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface);
  EFI_STATUS CreateEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const VOID* context,
                           const EFI_GUID* group, EFI_EVENT* event);
  EFI_TPL RaiseTPL(EFI_TPL tpl);
  void RestoreTPL(EFI_TPL tpl);
  EFI_STATUS GetNextMonotonicCount(UINT64* count);

 private:
  struct Block {
    std::unique_ptr<UINT8[]> bytes;
    size_t size;
    EFI_MEMORY_TYPE type;
  };
  struct Handle {
    std::vector<std::pair<EFI_GUID, VOID*>> protocols;
  };
  Handle* Find(EFI_HANDLE handle) const;

  EFI_BOOT_SERVICES table_{};
  std::map<const VOID*, Block> pool_;
  size_t allocations_ = 0;
  std::optional<size_t> fail_at_;
  bool fail_all_ = false;
  std::vector<std::unique_ptr<Handle>> handles_;
  size_t locate_calls_ = 0;
  std::vector<std::unique_ptr<int>> event_handles_;
  std::vector<CreatedEvent> events_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::vector<EFI_TPL> restored_;
  UINT64 monotonic_ = 0;
};

}  // namespace test_support
