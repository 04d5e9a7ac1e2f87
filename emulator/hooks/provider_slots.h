// Fixed slots for providers whose protocol members get no This pointer
// (platform console, boot progress): each live provider takes a slot, and
// the slot's own entry points find it there.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

namespace emulator {

template <typename Provider, size_t Count = 4>
class ProviderSlots {
 public:
  static constexpr size_t kCount = Count;

  // The slot now held by `provider`; throws when every slot is taken.
  static size_t Take(Provider* provider) {
    for (size_t i = 0; i < Count; ++i) {
      if (slots_[i] == nullptr) {
        slots_[i] = provider;
        return i;
      }
    }
    throw std::logic_error("too many providers of one kind");
  }
  static void Give(size_t slot) { slots_[slot] = nullptr; }
  static Provider* At(size_t slot) { return slots_[slot]; }

 private:
  static inline std::array<Provider*, Count> slots_{};
};

}  // namespace emulator
