// Pool and page memory of the emulated platform.
//
// Every allocation is accounted by memory type and numbered in order (its
// sequence number), so a test can list what is still live, and what was
// allocated after a point, with type and size. Pool memory is 8-byte aligned
// and filled with a garbage pattern: code that relies on zeroed pool fails.
// FreePool of a pointer that is not a live pool buffer (freed twice, never
// allocated, inside a buffer) returns EFI_INVALID_PARAMETER, touches nothing
// and is recorded as a fault. Fault injection makes chosen allocations fail
// with EFI_OUT_OF_RESOURCES.
//
// Pages are host mappings whose address is the "physical" address; a maximum
// address below 4 GiB is honoured with low mappings. The memory map lists the
// page allocations at their addresses, and the pool in use and the free
// memory as descriptors in a synthetic range above the host's address space.
//
// A legacy BIOS model may attach an emulated first megabyte: from then on a
// page request below 1 MiB (AllocateMaxAddress under 0x100000, or
// AllocateAddress there) is served from its free range at real-mode
// addresses, which the drivers reach through their low-memory seam.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uefi/boot_services.h"
#include "uefi/memory.h"

namespace emulator {

class CallCounters;
class FaultLog;

enum class AllocationKind { Pool, Pages };

struct Allocation {
  AllocationKind kind;
  EFI_MEMORY_TYPE type;
  UINT64 size;      // bytes (pages * 4096 for page allocations)
  UINT64 sequence;  // 1 for the first allocation of the platform
  const void* address;
};

// The stride of the descriptors GetMemoryMap returns; larger than
// sizeof(EFI_MEMORY_DESCRIPTOR) as on real firmware, so code that steps by
// sizeof fails.
constexpr UINTN kMemoryDescriptorSize = 48;

class MemoryServices {
 public:
  static constexpr UINT8 kGarbage = 0xAF;

  MemoryServices(CallCounters& counters, FaultLog& faults) : counters_(counters), faults_(faults) {}
  MemoryServices(const MemoryServices&) = delete;
  MemoryServices& operator=(const MemoryServices&) = delete;
  ~MemoryServices();

  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer);
  EFI_STATUS FreePool(VOID* buffer);
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE allocate, EFI_MEMORY_TYPE type, UINTN pages,
                           EFI_PHYSICAL_ADDRESS* memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  EFI_STATUS GetMemoryMap(UINTN* map_size, EFI_MEMORY_DESCRIPTOR* map, UINTN* map_key, UINTN* descriptor_size,
                          UINT32* descriptor_version);
  // Changes with every allocation and free, as the key GetMemoryMap returns.
  UINTN MapKey() const { return map_key_; }

  // Live allocations in sequence order; with `since`, only those whose
  // sequence number is at least `since` (take NextSequence() as a mark).
  std::vector<Allocation> LiveAllocations(UINT64 since = 0) const;
  UINT64 NextSequence() const { return next_sequence_; }
  // How many allocations are live and their bytes, without listing them.
  struct LiveTotals {
    UINT64 count = 0;
    UINT64 bytes = 0;
  };
  LiveTotals Totals() const;
  // The live allocation that holds all of [address, address + size), if any.
  std::optional<Allocation> AllocationHolding(UINT64 address, UINT64 size) const;
  // Bytes live in pool (or pages) of one memory type.
  UINT64 PoolBytesInUse(EFI_MEMORY_TYPE type) const;
  UINT64 PagesInUse(EFI_MEMORY_TYPE type) const;
  // A readable list of LiveAllocations(since): one line per allocation.
  std::string LeakReport(UINT64 since = 0) const { return LeakReportText(LiveAllocations(since)); }
  static std::string LeakReportText(const std::vector<Allocation>& allocations);
  bool IsLivePool(const void* buffer) const { return pool_.count(buffer) != 0; }
  // The size a live pool buffer was allocated with; nullopt for anything else.
  std::optional<UINT64> PoolBufferSize(const void* buffer) const;

  // Fault injection; n counts allocations from this call on (1 = the next).
  void FailNthAllocation(UINT64 n);
  void FailAllocationsFrom(UINT64 n);
  void StopFailingAllocations();
  UINT64 InjectedFailures() const { return injected_failures_; }
  // AllocatePool and AllocatePages calls so far, failed ones included.
  UINT64 AllocationAttempts() const { return attempts_; }

  // The emulated first megabyte (kFirstMegabyte bytes at `base`); pages
  // below 1 MiB come from [pages_start, pages_end), highest first.
  static constexpr UINT64 kFirstMegabyte = 0x100000;
  void AttachFirstMegabyte(UINT8* base, UINT64 pages_start, UINT64 pages_end);
  void DetachFirstMegabyte();
  UINT8* FirstMegabyte() const { return first_megabyte_; }

 private:
  struct Block {
    EFI_MEMORY_TYPE type;
    UINT64 size;
    UINT64 sequence;
    bool low = false;  // pages inside the emulated first megabyte, not a host mapping
  };
  bool InjectFailure();
  bool LowRequest(EFI_ALLOCATE_TYPE allocate, EFI_PHYSICAL_ADDRESS requested) const;
  std::optional<UINT64> TakeLowPages(EFI_ALLOCATE_TYPE allocate, UINT64 bytes, EFI_PHYSICAL_ADDRESS requested) const;
  UINT64 TakeSequence();
  void AddPages(UINT64 address, const Block& block);
  void Track(AllocationKind kind, const void* address, const Block& block);
  void Untrack(const void* address, const Block& block);

  CallCounters& counters_;
  FaultLog& faults_;
  std::map<const void*, Block> pool_;
  std::map<UINT64, Block> pages_;  // address -> block (size in bytes)
  // Every live allocation by (sequence, address): the order the leak report
  // lists them in, kept as they come so that listing needs no sort. New
  // allocations go to its end.
  std::map<std::pair<UINT64, UINT64>, Allocation> live_;
  std::unordered_map<const void*, UINT64> freed_;  // freed pool buffers, to tell a double free from a foreign one
  UINT64 next_sequence_ = 1;
  UINTN map_key_ = 1;
  UINT64 attempts_ = 0;  // allocation attempts, counted for fault injection
  std::optional<UINT64> fail_only_;
  std::optional<UINT64> fail_from_;
  UINT64 injected_failures_ = 0;
  UINT8* first_megabyte_ = nullptr;
  UINT64 low_start_ = 0;
  UINT64 low_end_ = 0;
};

// True for the memory types an allocation may ask for.
bool IsAllocatableMemoryType(UINT32 type);
const char* MemoryTypeName(UINT32 type);

}  // namespace emulator
