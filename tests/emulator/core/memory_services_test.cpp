/*
 * Checks pool and page allocation of the emulated boot services together with the bookkeeping
 * behind them. Calls go through the boot services table as firmware code would make them, and the
 * results are then read from the MemoryServices object of the same Platform: bytes and pages in
 * use, live blocks, recorded faults and injected failures. Sequence numbers tie the two sides
 * together, because they order the live list and let a leak report start at a chosen moment.
 */
#include "emulator/core/memory_services.h"

#include <gtest/gtest.h>

#include <optional>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // Checks the status itself and returns null on failure. The block stays live until the test
  // frees it, so it shows up in the counts and lists read later.
  VOID* Pool(UINTN size, EFI_MEMORY_TYPE type = EfiBootServicesData) {
    VOID* buffer = nullptr;
    EXPECT_EQ(bs->AllocatePool(type, size, &buffer), EFI_SUCCESS);
    return buffer;
  }
  Platform platform;
  // Both members below are taken from platform, which therefore has to be declared first.
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  MemoryServices& memory = platform.Memory();
};

TEST_F(MemoryTest, PoolIsAlignedNotZeroedAndAccountedByType) {
  auto* bytes = static_cast<UINT8*>(Pool(24));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u);
  // Fresh pool holds a fixed fill value instead of zeros, so code that relies on cleared memory
  // shows up.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bytes[i], MemoryServices::kGarbage);
  Pool(100, EfiACPIMemoryNVS);
  EXPECT_EQ(memory.PoolBytesInUse(EfiBootServicesData), 24u);
  EXPECT_EQ(memory.PoolBytesInUse(EfiACPIMemoryNVS), 100u);
  // Accounting uses the requested sizes without rounding: 24 + 100 = 124.
  EXPECT_EQ(platform.Counters().Get("AllocatedBytes"), 124u);
  EXPECT_EQ(platform.Counters().Get("AllocatePool"), 2u);
}

TEST_F(MemoryTest, LeakReportListsWhatIsStillLiveSinceAMark) {
  VOID* before = Pool(8);
  // The mark is the number the next allocation will get, so the buffer above falls outside the
  // report and the one below is its first entry.
  UINT64 mark = memory.NextSequence();
  VOID* kept = Pool(16, EfiLoaderData);
  VOID* freed = Pool(32);
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiACPIReclaimMemory, 2, &pages), EFI_SUCCESS);
  bs->FreePool(freed);

  auto leaks = memory.LiveAllocations(mark);
  // Three allocations follow the mark and one of them was freed, which leaves the loader data
  // buffer and the pages.
  ASSERT_EQ(leaks.size(), 2u);
  EXPECT_EQ(leaks[0].address, kept);
  EXPECT_EQ(leaks[0].type, EfiLoaderData);
  EXPECT_EQ(leaks[0].size, 16u);
  EXPECT_EQ(leaks[0].sequence, mark);
  EXPECT_EQ(leaks[1].kind, AllocationKind::Pages);
  // Page blocks are sized in bytes as well: 2 * 4096 = 8192.
  EXPECT_EQ(leaks[1].size, 2 * EFI_PAGE_SIZE);
  std::string report = memory.LeakReport(mark);
  EXPECT_NE(report.find("#" + std::to_string(mark) + " pool EfiLoaderData 16 bytes"), std::string::npos);
  // Without a mark the list goes back to the start and includes the first buffer.
  EXPECT_EQ(memory.LiveAllocations().size(), 3u);
  EXPECT_EQ(memory.LiveAllocations().front().address, before);
}

TEST_F(MemoryTest, DoubleAndForeignFreesAreRefusedAndRecorded) {
  auto* buffer = static_cast<UINT8*>(Pool(16));
  ASSERT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
  // No allocation happens in between, so the address cannot have been reused and must be
  // recognised as already freed.
  EXPECT_EQ(bs->FreePool(buffer), EFI_INVALID_PARAMETER);
  auto* other = static_cast<UINT8*>(Pool(16));
  EXPECT_EQ(bs->FreePool(other + 8), EFI_INVALID_PARAMETER);  // inside a buffer
  int on_stack = 0;
  EXPECT_EQ(bs->FreePool(&on_stack), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform.Faults().OfKind("double-free").size(), 1u);
  // The pointer into a buffer and the one to the stack both count as foreign; neither was ever
  // handed out.
  EXPECT_EQ(platform.Faults().OfKind("foreign-free").size(), 2u);
  // The refused free at offset 8 must leave the surrounding buffer alive.
  EXPECT_TRUE(memory.IsLivePool(other));

  EFI_PHYSICAL_ADDRESS pages = 0;
  bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages);
  // No allocation covers this page, hence not found. The next call starts on a live page but runs
  // one page past its block, hence invalid parameter.
  EXPECT_EQ(bs->FreePages(pages + EFI_PAGE_SIZE, 1), EFI_NOT_FOUND);
  EXPECT_EQ(bs->FreePages(pages, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePages(pages, 1), EFI_SUCCESS);
  EXPECT_EQ(platform.Faults().OfKind("free-pages").size(), 2u);
}

TEST_F(MemoryTest, FaultInjectionFailsTheChosenAllocations) {
  // Counts from this call on and fails once: the second allocation is refused and the third works
  // again.
  memory.FailNthAllocation(2);
  VOID* buffer = nullptr;
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_SUCCESS);
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_SUCCESS);

  // From the next allocation onwards everything fails until failing is stopped, pages as well as
  // pool.
  memory.FailAllocationsFrom(1);
  EFI_PHYSICAL_ADDRESS pages = 0;
  EXPECT_EQ(bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &pages), EFI_OUT_OF_RESOURCES);
  // The services' own buffers fail too, as they would on a machine out of memory.
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  EXPECT_EQ(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(handles, nullptr);
  memory.StopFailingAllocations();
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_SUCCESS);
  // One pool request, one page request and the handle buffer were refused.
  EXPECT_EQ(memory.InjectedFailures(), 3u);
}

TEST_F(MemoryTest, InvalidMemoryTypesAreRefused) {
  struct Case {
    // Held as a plain number because several cases lie outside the named enum values.
    UINT32 type;
    EFI_STATUS pool, pages;
  };
  // The pair 0x6FFFFFFF and 0x70000000 pins the boundary: the last reserved value is refused, and
  // the first value of the OEM range is accepted.
  const Case cases[] = {
      {EfiBootServicesData, EFI_SUCCESS, EFI_SUCCESS},
      {EfiACPIMemoryNVS, EFI_SUCCESS, EFI_SUCCESS},
      {EfiConventionalMemory, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {EfiPersistentMemory, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {15, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {0x6FFFFFFF, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER},
      {0x70000000, EFI_SUCCESS, EFI_SUCCESS},  // OEM
      {0x80000000, EFI_SUCCESS, EFI_SUCCESS},  // OS vendor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    VOID* buffer = nullptr;
    EFI_PHYSICAL_ADDRESS pages = 0;
    EXPECT_EQ(bs->AllocatePool(static_cast<EFI_MEMORY_TYPE>(c.type), 8, &buffer), c.pool);
    EXPECT_EQ(bs->AllocatePages(AllocateAnyPages, static_cast<EFI_MEMORY_TYPE>(c.type), 1, &pages), c.pages);
  }
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(MemoryTest, PagesHonourAMaximumAddressAndMayBeFreedInParts) {
  // For AllocateMaxAddress the variable is the highest allowed address on entry and the address of
  // the block on return.
  EFI_PHYSICAL_ADDRESS low = 0xFFFFFFFF;
  ASSERT_EQ(bs->AllocatePages(AllocateMaxAddress, EfiACPIMemoryNVS, 4, &low), EFI_SUCCESS);
  // The limit is inclusive, so the last byte of the four pages, low + 16383, is what gets
  // compared.
  EXPECT_LE(low + 4 * EFI_PAGE_SIZE - 1, 0xFFFFFFFFu);
  EXPECT_EQ(low % EFI_PAGE_SIZE, 0u);
  EXPECT_EQ(memory.PagesInUse(EfiACPIMemoryNVS), 4u);
  // Frees pages 1 and 2 of 0 to 3. The outer two become separate blocks that need their own
  // FreePages calls.
  ASSERT_EQ(bs->FreePages(low + EFI_PAGE_SIZE, 2), EFI_SUCCESS);
  EXPECT_EQ(memory.PagesInUse(EfiACPIMemoryNVS), 2u);
  EXPECT_EQ(bs->FreePages(low, 1), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePages(low + 3 * EFI_PAGE_SIZE, 1), EFI_SUCCESS);
  EXPECT_TRUE(memory.LiveAllocations().empty());
}

TEST_F(MemoryTest, PartsLeftByAPartialFreeKeepTheirPlaceInTheLiveList) {
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 3, &pages), EFI_SUCCESS);
  VOID* later = Pool(8);
  // Cutting out the middle page splits the block in two while a younger pool buffer is already
  // live.
  ASSERT_EQ(bs->FreePages(pages + EFI_PAGE_SIZE, 1), EFI_SUCCESS);

  auto live = memory.LiveAllocations();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].address, reinterpret_cast<const void*>(pages));
  EXPECT_EQ(live[1].address, reinterpret_cast<const void*>(pages + 2 * EFI_PAGE_SIZE));
  // Both parts keep the number of the original allocation, so they stay ahead of the younger
  // buffer in the list.
  EXPECT_EQ(live[0].sequence, live[1].sequence);
  EXPECT_EQ(live[2].address, later);
  EXPECT_EQ(memory.Totals().count, 3u);
  // Two single pages and the pool buffer: 2 * 4096 + 8 = 8200 bytes.
  EXPECT_EQ(memory.Totals().bytes, 2 * EFI_PAGE_SIZE + 8);
  bs->FreePool(later);
  bs->FreePages(pages, 1);
  bs->FreePages(pages + 2 * EFI_PAGE_SIZE, 1);
  EXPECT_EQ(memory.Totals().count, 0u);
}

TEST_F(MemoryTest, AllocationHoldingFindsOnlyALiveBlockAroundTheWholeRange) {
  auto* pool = static_cast<UINT8*>(Pool(32));
  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &pages), EFI_SUCCESS);
  // Kept as a number so that the cases can form addresses outside the buffer without pointer
  // arithmetic.
  const UINT64 p = reinterpret_cast<UINT64>(pool);
  struct Case {
    const char* what;
    UINT64 address, size;
    std::optional<AllocationKind> holder;
  };
  // A range counts when it lies wholly inside one block, and an empty range may sit right at the
  // end. In the last case address plus size wraps round to p + 7, so comparing that sum with the
  // end of the block would wrongly accept it.
  const Case cases[] = {
      {"the whole pool buffer", p, 32, AllocationKind::Pool},
      {"its tail", p + 8, 24, AllocationKind::Pool},
      {"one byte past its end", p + 8, 25, std::nullopt},
      {"an empty range at its end", p + 32, 0, AllocationKind::Pool},
      {"just before it", p - 1, 2, std::nullopt},
      {"the second page", pages + EFI_PAGE_SIZE, EFI_PAGE_SIZE, AllocationKind::Pages},
      {"the pages and one byte more", pages, 2 * EFI_PAGE_SIZE + 1, std::nullopt},
      {"a size that wraps around", p + 8, ~UINT64{0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Allocation> holder = memory.AllocationHolding(c.address, c.size);
    // ASSERT guards the dereference of c.holder below.
    ASSERT_EQ(holder.has_value(), c.holder.has_value());
    if (holder) EXPECT_EQ(holder->kind, *c.holder);
  }
  bs->FreePool(pool);
  EXPECT_FALSE(memory.AllocationHolding(p, 1));
  bs->FreePages(pages, 2);
}

TEST_F(MemoryTest, MemoryMapReportsItsSizeAndItsKeyChangesWithTheMap) {
  UINTN size = 0, key = 0, descriptor_size = 0;
  UINT32 version = 0;
  // A size of 0 asks how much room the map needs.
  ASSERT_EQ(bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(descriptor_size, kMemoryDescriptorSize);
  // Descriptors are further apart than the struct is long, so a reader has to step by
  // descriptor_size and not by sizeof.
  EXPECT_GT(descriptor_size, sizeof(EFI_MEMORY_DESCRIPTOR));
  // Four spare descriptors leave room for the map to grow when the pool buffer is allocated below.
  std::vector<UINT8> map(size + 4 * descriptor_size);
  size = map.size();
  ASSERT_EQ(bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()), &key,
                             &descriptor_size, &version),
            EFI_SUCCESS);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(size % descriptor_size, 0u);
  UINTN first_key = key;
  VOID* buffer = Pool(8);
  // The call before replaced size with the bytes it used, so the full capacity has to be set
  // again.
  size = map.size();
  bs->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()), &key, &descriptor_size,
                   &version);
  EXPECT_NE(key, first_key);
  bs->FreePool(buffer);
}

TEST_F(MemoryTest, HelpersHandOutPoolThatCallersFreeWithFreePool) {
  const char text[] = "copy";
  // The helper takes no boot services argument; freeing through bs shows that its buffer comes
  // from this platform's pool.
  VOID* copy = AllocateCopyPool(text, sizeof(text));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(static_cast<char*>(copy), "copy");
  EXPECT_EQ(bs->FreePool(copy), EFI_SUCCESS);
  EXPECT_TRUE(memory.LiveAllocations().empty());
}

}  // namespace
}  // namespace emulator
