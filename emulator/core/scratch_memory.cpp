/*
 * Records each block with its alignment, because aligned operator delete must get the alignment
 * used at allocation, so the destructor can release blocks that were never returned.
 */
#include "emulator/core/scratch_memory.h"

#include <new>

namespace emulator {

ScratchMemory::~ScratchMemory() {
  for (auto& [block, alignment] : blocks_) ::operator delete(block, std::align_val_t(alignment));
}

void* ScratchMemory::do_allocate(size_t bytes, size_t alignment) {
  void* block = ::operator new(bytes, std::align_val_t(alignment));
  blocks_.emplace(block, alignment);
  return block;
}

void ScratchMemory::do_deallocate(void* p, size_t, size_t alignment) {
  blocks_.erase(p);
  ::operator delete(p, std::align_val_t(alignment));
}

}  // namespace emulator
