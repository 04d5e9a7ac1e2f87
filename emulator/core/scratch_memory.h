// Memory for the emulator's temporaries in service frames that call back into
// booting code (ConnectController's driver list, DisconnectController's child
// list, ...). A boot may end inside such a callback, and RunBoot then skips
// the frame without destroying its locals; taking the temporaries from this
// resource, which the platform owns and releases as a whole, keeps that from
// leaking host memory. Each block is an ordinary heap block, so the address
// sanitizer still checks every access.
#pragma once

#include <memory_resource>
#include <unordered_map>
#include <vector>

namespace emulator {

class ScratchMemory : public std::pmr::memory_resource {
 public:
  ScratchMemory() = default;
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;
  ~ScratchMemory() override;

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* p, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::unordered_map<void*, size_t> blocks_;  // block -> alignment
};

template <typename T>
using ScratchVector = std::pmr::vector<T>;

}  // namespace emulator
