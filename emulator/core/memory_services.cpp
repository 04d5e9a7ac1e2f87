/*
 * Hands out pool buffers from malloc and pages from mmap or an attached first megabyte, and keeps
 * an account of them. pool_ and pages_ find a block by address, while live_ lists the same blocks
 * by sequence number, so Track and Untrack must accompany each change to the other two.
 * Allocations and successful frees also advance the map key that GetMemoryMap reports with
 * descriptors built from these tables. Frees that match no allocation are recorded in faults_ and
 * refused, and allocations can be made to fail on request by counting attempts.
 */
#include "emulator/core/memory_services.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator/core/call_counters.h"
#include "emulator/core/fault_log.h"

namespace emulator {
namespace {

constexpr UINT64 kEfiMemoryWb = 0x0000000000000008ULL;
// Pool and free memory appear in the map above any host user-space address.
constexpr UINT64 kSyntheticBase = 0x0001000000000000ULL;
// 1 TiB between the ranges of two pool types: the first is shown at 0x1000000000000, the next at
// 0x1010000000000. They stay apart while the pool of one type totals less than that.
constexpr UINT64 kSyntheticStride = 0x0000010000000000ULL;
// A fixed figure for the map; allocations do not reduce it.
constexpr UINT64 kFreePages = 0x40000;  // 1 GiB of conventional memory

std::string Hex(UINT64 value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Turns MAP_FAILED into null, so callers have a single failure value to test.
void* TryMap(int flags, void* hint, UINT64 bytes) {
  void* mapped = mmap(hint, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

// Host pages at the requested place: anywhere, at or below a maximum address
// (the low 2 GiB when the host's usual addresses lie above it), or exactly at
// an address.
void* MapPages(EFI_ALLOCATE_TYPE allocate, UINT64 bytes, EFI_PHYSICAL_ADDRESS requested) {
  // MAP_FIXED_NOREPLACE fails when the range is occupied, whereas plain MAP_FIXED would silently
  // replace host memory already mapped there.
  if (allocate == AllocateAddress) {
    void* mapped = TryMap(MAP_FIXED_NOREPLACE, reinterpret_cast<void*>(requested), bytes);
    if (mapped != nullptr && reinterpret_cast<UINT64>(mapped) != requested) {
      munmap(mapped, bytes);  // an old kernel took the address as a hint only
      return nullptr;
    }
    return mapped;
  }
  void* mapped = TryMap(0, nullptr, bytes);
  if (allocate == AllocateAnyPages || mapped == nullptr) return mapped;
  // The maximum is inclusive and applies to the last byte: 0x1000 bytes at 0x7FFFF000 end at
  // 0x7FFFFFFF and fit that maximum.
  auto fits = [&](void* p) { return reinterpret_cast<UINT64>(p) + bytes - 1 <= requested; };
  if (fits(mapped)) return mapped;
  // Given back before the second try, since nothing would refer to this mapping any more.
  munmap(mapped, bytes);
  mapped = TryMap(MAP_32BIT, nullptr, bytes);
  // The low mapping may still lie above a smaller maximum, so it is checked again.
  if (mapped != nullptr && !fits(mapped)) {
    munmap(mapped, bytes);
    return nullptr;
  }
  return mapped;
}

}  // namespace

// Refuses EfiConventionalMemory, which stands for free memory, and everything from
// EfiPersistentMemory up to 0x6FFFFFFF.
bool IsAllocatableMemoryType(UINT32 type) {
  if (type >= 0x70000000u) return true;  // OEM and OS-vendor ranges
  return type < EfiConventionalMemory || (type > EfiConventionalMemory && type < EfiPersistentMemory);
}

const char* MemoryTypeName(UINT32 type) {
  // Indexed by the numeric memory type, so the order has to follow EFI_MEMORY_TYPE.
  static const char* const kNames[] = {"EfiReservedMemoryType",
                                       "EfiLoaderCode",
                                       "EfiLoaderData",
                                       "EfiBootServicesCode",
                                       "EfiBootServicesData",
                                       "EfiRuntimeServicesCode",
                                       "EfiRuntimeServicesData",
                                       "EfiConventionalMemory",
                                       "EfiUnusableMemory",
                                       "EfiACPIReclaimMemory",
                                       "EfiACPIMemoryNVS",
                                       "EfiMemoryMappedIO",
                                       "EfiMemoryMappedIOPortSpace",
                                       "EfiPalCode",
                                       "EfiPersistentMemory",
                                       "EfiUnacceptedMemoryType"};
  if (type < sizeof(kNames) / sizeof(kNames[0])) return kNames[type];
  // Values past the table but below the OEM range, such as 16, have no name of their own.
  return type >= 0x80000000u ? "OsVendorMemory" : type >= 0x70000000u ? "OemMemory" : "InvalidMemoryType";
}

MemoryServices::~MemoryServices() {
  for (auto& [buffer, block] : pool_) std::free(const_cast<void*>(buffer));
  // Low blocks lie inside the attached buffer, which was not mapped here, so they are skipped.
  for (auto& [address, block] : pages_)
    if (!block.low) munmap(reinterpret_cast<void*>(address), block.size);
}

// AllocatePages uses an emulated address as an offset from base, so base must stand for address 0.
// It must also stay valid until DetachFirstMegabyte.
void MemoryServices::AttachFirstMegabyte(UINT8* base, UINT64 pages_start, UINT64 pages_end) {
  first_megabyte_ = base;
  low_start_ = pages_start & ~UINT64{EFI_PAGE_SIZE - 1};
  // The end is exclusive and rounded down: 0x9FC00 becomes 0x9F000, so a partial last page is not
  // handed out.
  low_end_ = std::min<UINT64>(pages_end, kFirstMegabyte) & ~UINT64{EFI_PAGE_SIZE - 1};
}

// Low blocks still allocated stay in pages_ and can be freed later, because FreePages does not
// touch the buffer for them. New requests below the first megabyte's end go to the host instead.
void MemoryServices::DetachFirstMegabyte() {
  first_megabyte_ = nullptr;
  low_start_ = low_end_ = 0;
}

// AllocateAnyPages never takes low memory; a caller gets it only by naming an address or a maximum
// below the limit.
bool MemoryServices::LowRequest(EFI_ALLOCATE_TYPE allocate, EFI_PHYSICAL_ADDRESS requested) const {
  return first_megabyte_ != nullptr && allocate != AllocateAnyPages && requested < kFirstMegabyte;
}

// The address of `bytes` free bytes of the first megabyte's page range: the
// highest that ends at or below a maximum address, or exactly the one asked for.
std::optional<UINT64> MemoryServices::TakeLowPages(EFI_ALLOCATE_TYPE allocate, UINT64 bytes,
                                                   EFI_PHYSICAL_ADDRESS requested) const {
  // Comparing bytes with the room left avoids an overflowing start + bytes. Ranges are half-open,
  // so a block ending at 0x3000 does not clash with one starting there.
  auto is_free = [&](UINT64 start) {
    if (start < low_start_ || start > low_end_ || bytes > low_end_ - start) return false;
    for (const auto& [address, block] : pages_)
      if (block.low && address < start + bytes && start < address + block.size) return false;
    return true;
  };
  if (allocate == AllocateAddress) return is_free(requested) ? std::optional<UINT64>(requested) : std::nullopt;
  // The maximum is inclusive, hence the + 1: 0x8FFF gives a limit of 0x9000 and page 0x8000 is
  // usable, while 0x8FFE gives 0x8000. It cannot overflow, as LowRequest admits only addresses in
  // the first megabyte.
  const UINT64 limit = std::min<UINT64>(requested + 1, low_end_) & ~UINT64{EFI_PAGE_SIZE - 1};
  // Keeps the unsigned subtraction in the loop's start value from wrapping.
  if (limit < low_start_ || limit - low_start_ < bytes) return std::nullopt;
  for (UINT64 start = limit - bytes;; start -= EFI_PAGE_SIZE) {
    if (is_free(start)) return start;
    // Tests the distance before stepping down. low_start_ may be 0, and an unsigned start would
    // wrap around instead of falling below it.
    if (start - low_start_ < EFI_PAGE_SIZE) break;
  }
  return std::nullopt;
}

// Pool and page requests share one count, and callers get here after their parameter checks, so a
// call with invalid arguments does not use up an attempt.
bool MemoryServices::InjectFailure() {
  ++attempts_;
  bool fail = (fail_only_ && attempts_ == *fail_only_) || (fail_from_ && attempts_ >= *fail_from_);
  if (fail) ++injected_failures_;
  return fail;
}

// For new allocations only. The pieces left by a partial free keep their old number and do not
// come through here.
UINT64 MemoryServices::TakeSequence() {
  ++map_key_;
  return next_sequence_++;
}

// The address is part of the key because the pieces left by a partial free share one sequence
// number.
void MemoryServices::Track(AllocationKind kind, const void* address, const Block& block) {
  // A new allocation has the highest sequence number: the hint makes its
  // insertion constant time. Parts left by a partial FreePages go back in their place.
  live_.emplace_hint(live_.end(), std::make_pair(block.sequence, reinterpret_cast<UINT64>(address)),
                     Allocation{kind, block.type, block.size, block.sequence, address});
}

// Needs the sequence number and address the block was tracked with, so callers run it before they
// drop or split the block.
void MemoryServices::Untrack(const void* address, const Block& block) {
  live_.erase(std::make_pair(block.sequence, reinterpret_cast<UINT64>(address)));
}

// Enters the block in pages_ and live_ together; new page allocations and the remainders of a
// partial free both use it.
void MemoryServices::AddPages(UINT64 address, const Block& block) {
  pages_[address] = block;
  Track(AllocationKind::Pages, reinterpret_cast<const void*>(address), block);
}

// Counts from the attempts made so far: after 5 attempts, n = 1 fails the 6th. With n = 0 the
// attempt is already past and none fails.
void MemoryServices::FailNthAllocation(UINT64 n) { fail_only_ = attempts_ + n; }
// Stays in force until StopFailingAllocations; n = 0 and n = 1 both begin with the next attempt.
void MemoryServices::FailAllocationsFrom(UINT64 n) { fail_from_ = attempts_ + n; }
// Clears the triggers but leaves the counts of attempts and injected failures as they are.
void MemoryServices::StopFailingAllocations() {
  fail_only_.reset();
  fail_from_.reset();
}

EFI_STATUS MemoryServices::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  if (buffer == nullptr || !IsAllocatableMemoryType(type)) return EFI_INVALID_PARAMETER;
  if (InjectFailure()) return EFI_OUT_OF_RESOURCES;
  // Far beyond any memory the platform has; refuse before asking the host.
  if (size > (UINT64{1} << 40)) return EFI_OUT_OF_RESOURCES;
  // A request for 0 bytes still gets a distinct address that FreePool can find; its recorded size
  // remains 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  // Pool memory comes with no promise about its contents; the fill gives every buffer the same
  // known pattern instead of whatever malloc left.
  std::memset(block, kGarbage, size);
  const Block entry{type, size, TakeSequence()};
  pool_[block] = entry;
  Track(AllocationKind::Pool, block, entry);
  // malloc may return an address that was freed earlier; it is live again, so it leaves the list
  // of freed ones.
  freed_.erase(block);
  counters_.Count("AllocatedBytes", size);
  *buffer = block;
  return EFI_SUCCESS;
}

// Only the exact address AllocatePool returned is accepted. Anything else is recorded as a fault
// and never reaches free().
EFI_STATUS MemoryServices::FreePool(VOID* buffer) {
  auto it = pool_.find(buffer);
  if (it == pool_.end()) {
    if (buffer == nullptr) {
      faults_.Record("foreign-free", "FreePool(NULL)");
    } else if (freed_.count(buffer)) {
      faults_.Record("double-free", "FreePool of " + Hex(reinterpret_cast<UINT64>(buffer)) +
                                        " (allocation #" + std::to_string(freed_[buffer]) +
                                        ") which was already freed");
    } else {
      faults_.Record("foreign-free",
                     "FreePool of " + Hex(reinterpret_cast<UINT64>(buffer)) + " which is not a pool buffer");
    }
    return EFI_INVALID_PARAMETER;
  }
  // The sequence number is kept so that a second free of the address can name the allocation. This
  // and Untrack read the entry, so both precede the erase.
  freed_[buffer] = it->second.sequence;
  Untrack(buffer, it->second);
  pool_.erase(it);
  std::free(buffer);
  ++map_key_;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryServices::AllocatePages(EFI_ALLOCATE_TYPE allocate, EFI_MEMORY_TYPE type, UINTN pages,
                                         EFI_PHYSICAL_ADDRESS* memory) {
  if (memory == nullptr || allocate >= MaxAllocateType || !IsAllocatableMemoryType(type) || pages == 0)
    return EFI_INVALID_PARAMETER;
  // Checked before InjectFailure, so a misaligned address does not count as an attempt.
  if (allocate == AllocateAddress && (*memory % EFI_PAGE_SIZE) != 0) return EFI_NOT_FOUND;
  if (InjectFailure()) return EFI_OUT_OF_RESOURCES;
  // 2^28 pages of 4 KiB are 1 TiB, the same bound as for pool; it also keeps the multiplication
  // below from overflowing.
  if (pages > (UINT64{1} << 28)) return EFI_OUT_OF_RESOURCES;
  UINT64 bytes = pages * EFI_PAGE_SIZE;
  if (LowRequest(allocate, *memory)) {
    std::optional<UINT64> low = TakeLowPages(allocate, bytes, *memory);
    // When the low range has no room the request fails; it does not fall back to host pages.
    if (!low) return EFI_NOT_FOUND;
    std::memset(first_megabyte_ + *low, kGarbage, bytes);
    // The final true marks the block as low, which keeps FreePages and the destructor from
    // unmapping it.
    AddPages(*low, Block{type, bytes, TakeSequence(), true});
    counters_.Count("AllocatedBytes", bytes);
    *memory = *low;
    return EFI_SUCCESS;
  }
  void* mapped = MapPages(allocate, bytes, *memory);
  // Not found means the requested place was unavailable; with AllocateAnyPages no place was asked
  // for, so the same failure means out of resources.
  if (mapped == nullptr) return allocate == AllocateAnyPages ? EFI_OUT_OF_RESOURCES : EFI_NOT_FOUND;
  std::memset(mapped, kGarbage, bytes);
  // Outside the first megabyte the emulated physical address is the host address, so callers can
  // use it as a pointer directly.
  UINT64 address = reinterpret_cast<UINT64>(mapped);
  AddPages(address, Block{type, bytes, TakeSequence()});
  counters_.Count("AllocatedBytes", bytes);
  *memory = address;
  return EFI_SUCCESS;
}

// Accepts any page-aligned run inside one allocation, not just a whole one. A run across two
// allocations is refused, even if they are adjacent.
EFI_STATUS MemoryServices::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  // May wrap for a huge page count, so it is used only after pages has been checked against the
  // block.
  UINT64 bytes = pages * EFI_PAGE_SIZE;
  // Finds the first block that starts above the address; the one before it is the sole candidate
  // to contain it.
  auto it = pages_.upper_bound(memory);
  if (pages == 0 || it == pages_.begin()) {
    faults_.Record("free-pages",
                   "FreePages of " + Hex(memory) + " which was not allocated with AllocatePages");
    return pages == 0 ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
  }
  --it;
  UINT64 start = it->first;
  // A copy, because the entry is erased before the remaining pieces are built from it.
  Block block = it->second;
  if (memory >= start + block.size) {
    faults_.Record("free-pages",
                   "FreePages of " + Hex(memory) + " which was not allocated with AllocatePages");
    return EFI_NOT_FOUND;
  }
  // With 4 pages at 0x10000, freeing from 0x12000 leaves room for 2 pages, so a count of 3 is
  // refused.
  if ((memory % EFI_PAGE_SIZE) != 0 || pages > (block.size - (memory - start)) / EFI_PAGE_SIZE) {
    faults_.Record("free-pages", "FreePages of " + std::to_string(pages) + " pages at " + Hex(memory) +
                                     " runs past its allocation");
    return EFI_INVALID_PARAMETER;
  }
  // Freeing part of an allocation keeps the rest as allocated, under its sequence number.
  Untrack(reinterpret_cast<const void*>(start), block);
  pages_.erase(it);
  // Freeing 1 page at 0x11000 out of 4 at 0x10000 leaves two blocks: 1 page at 0x10000 and 2 pages
  // at 0x12000.
  if (memory > start) AddPages(start, Block{block.type, memory - start, block.sequence, block.low});
  UINT64 end = memory + bytes;
  if (end < start + block.size)
    AddPages(end, Block{block.type, start + block.size - end, block.sequence, block.low});
  // Low pages are only released in the tables; their memory stays part of the attached buffer.
  if (!block.low) munmap(reinterpret_cast<void*>(memory), bytes);
  ++map_key_;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryServices::GetMemoryMap(UINTN* map_size, EFI_MEMORY_DESCRIPTOR* map, UINTN* map_key,
                                        UINTN* descriptor_size, UINT32* descriptor_version) {
  if (map_size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_MEMORY_DESCRIPTOR> descriptors;
  // One descriptor per block, with equal physical and virtual addresses. pages_ is sorted by
  // address and the synthetic ranges follow, so the map comes out in ascending order.
  for (const auto& [address, block] : pages_)
    descriptors.push_back({block.type, address, address, block.size / EFI_PAGE_SIZE, kEfiMemoryWb});
  // Pool is summed by type and shown as one range per type, since malloc addresses are not
  // page-aligned.
  std::map<UINT32, UINT64> pool_bytes;
  for (const auto& [buffer, block] : pool_) pool_bytes[block.type] += block.size;
  UINT64 synthetic = kSyntheticBase;
  for (const auto& [type, bytes] : pool_bytes) {
    // Rounds up, with a minimum of one page: 5000 bytes take 2 pages, and a type holding only
    // 0-byte buffers still takes 1.
    UINT64 pages = std::max<UINT64>(1, (bytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE);
    descriptors.push_back({type, synthetic, synthetic, pages, kEfiMemoryWb});
    synthetic += kSyntheticStride;
  }
  descriptors.push_back({EfiConventionalMemory, synthetic, synthetic, kFreePages, kEfiMemoryWb});

  UINTN needed = descriptors.size() * kMemoryDescriptorSize;
  if (descriptor_size != nullptr) *descriptor_size = kMemoryDescriptorSize;
  if (descriptor_version != nullptr) *descriptor_version = 1;
  // Tested before the null checks, so a first call with size 0 and no buffer learns the required
  // size.
  if (*map_size < needed) {
    *map_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map == nullptr || map_key == nullptr || descriptor_size == nullptr || descriptor_version == nullptr)
    return EFI_INVALID_PARAMETER;
  auto* out = reinterpret_cast<UINT8*>(map);
  // Descriptors are placed kMemoryDescriptorSize apart; clearing first leaves any bytes between
  // the end of a structure and the next one zero.
  std::memset(out, 0, needed);
  for (size_t i = 0; i < descriptors.size(); ++i)
    std::memcpy(out + i * kMemoryDescriptorSize, &descriptors[i], sizeof(EFI_MEMORY_DESCRIPTOR));
  *map_size = needed;
  *map_key = map_key_;
  return EFI_SUCCESS;
}

std::vector<Allocation> MemoryServices::LiveAllocations(UINT64 since) const {
  std::vector<Allocation> live;
  // live_ is sorted by sequence number and 0 is the lowest address, so the result starts with the
  // allocation numbered since itself.
  for (auto it = live_.lower_bound(std::make_pair(since, UINT64{0})); it != live_.end(); ++it)
    live.push_back(it->second);
  return live;
}

MemoryServices::LiveTotals MemoryServices::Totals() const {
  // The pieces left by a partial FreePages count as separate allocations here.
  LiveTotals totals{live_.size(), 0};
  for (const auto& [key, allocation] : live_) totals.bytes += allocation.size;
  return totals;
}

std::optional<Allocation> MemoryServices::AllocationHolding(UINT64 address, UINT64 size) const {
  // Written with differences so that address + size cannot overflow. In a 16-byte block, offset 8
  // holds 8 bytes but not 9, and offset 16 holds only an empty range.
  auto holds = [&](UINT64 start, const Block& block) {
    return address >= start && address - start <= block.size && size <= block.size - (address - start);
  };
  // Allocations never overlap, so only the last one that starts at or below
  // the address can hold the range.
  auto pool = pool_.upper_bound(reinterpret_cast<const void*>(address));
  if (pool != pool_.begin()) {
    --pool;
    if (holds(reinterpret_cast<UINT64>(pool->first), pool->second))
      return Allocation{AllocationKind::Pool, pool->second.type, pool->second.size, pool->second.sequence,
                        pool->first};
  }
  auto pages = pages_.upper_bound(address);
  if (pages != pages_.begin()) {
    --pages;
    if (holds(pages->first, pages->second))
      return Allocation{AllocationKind::Pages, pages->second.type, pages->second.size, pages->second.sequence,
                        reinterpret_cast<const void*>(pages->first)};
  }
  return std::nullopt;
}

// Knows only the start of a live buffer; a pointer into its middle gives nullopt, as does a freed
// one. A 0-byte buffer gives 0, which is why the result is optional.
std::optional<UINT64> MemoryServices::PoolBufferSize(const void* buffer) const {
  auto it = pool_.find(buffer);
  if (it == pool_.end()) return std::nullopt;
  return it->second.size;
}

// Adds up the sizes that were asked for, without the host allocator's overhead.
UINT64 MemoryServices::PoolBytesInUse(EFI_MEMORY_TYPE type) const {
  UINT64 bytes = 0;
  for (const auto& [buffer, block] : pool_)
    if (block.type == type) bytes += block.size;
  return bytes;
}

// Includes pages of the first megabyte. Block sizes are whole pages, so the division is exact.
UINT64 MemoryServices::PagesInUse(EFI_MEMORY_TYPE type) const {
  UINT64 pages = 0;
  for (const auto& [address, block] : pages_)
    if (block.type == type) pages += block.size / EFI_PAGE_SIZE;
  return pages;
}

std::string MemoryServices::LeakReportText(const std::vector<Allocation>& allocations) {
  std::string report;
  for (const Allocation& a : allocations) {
    char line[128];
    const int length = std::snprintf(line, sizeof line, "#%llu %s %s %llu bytes at 0x%llX\n",
                                     static_cast<unsigned long long>(a.sequence),
                                     a.kind == AllocationKind::Pool ? "pool" : "pages", MemoryTypeName(a.type),
                                     static_cast<unsigned long long>(a.size),
                                     static_cast<unsigned long long>(reinterpret_cast<UINT64>(a.address)));
    // snprintf returns the length the full text would have had, so it is capped at the 127
    // characters line can hold; a negative result adds nothing.
    if (length > 0) report.append(line, std::min(static_cast<size_t>(length), sizeof line - 1));
  }
  return report;
}

}  // namespace emulator
