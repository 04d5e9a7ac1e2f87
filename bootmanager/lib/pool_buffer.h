// Ownership of one pool buffer: released with ReleasePool when the owner goes
// out of scope, unless it was handed out with Release().
//
//   PoolBuffer<CHAR16> text(AllocateBootPool(size));
//   if (!text) return EFI_OUT_OF_RESOURCES;
//   ...                      // every early return frees the buffer
//   *out = text.Release();   // the caller owns it from here
#pragma once

#include "lib/pool_memory.h"

namespace bootmanager {

template <typename T>
class PoolBuffer {
 public:
  PoolBuffer() = default;
  explicit PoolBuffer(VOID* buffer) : buffer_(static_cast<T*>(buffer)) {}
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;
  PoolBuffer(PoolBuffer&& other) : buffer_(other.Release()) {}
  PoolBuffer& operator=(PoolBuffer&& other) {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  // Here and in Out() the test lets the compiler drop the call where the
  // buffer is known to be null (after Release(), or on a fresh owner).
  ~PoolBuffer() {
    if (buffer_ != nullptr) ReleasePool(buffer_);
  }

  T* Get() const { return buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }

  // Hands the buffer out; the owner holds nothing afterwards.
  [[nodiscard]] T* Release() {
    T* buffer = buffer_;
    buffer_ = nullptr;
    return buffer;
  }

  // Frees the held buffer and takes `buffer` instead.
  void Reset(VOID* buffer = nullptr) {
    ReleasePool(buffer_);
    buffer_ = static_cast<T*>(buffer);
  }

  // For services that return a buffer through a pointer argument: frees what
  // is held and gives the address the service writes the new buffer to.
  T** Out() {
    if (buffer_ != nullptr) Reset();
    return &buffer_;
  }

 private:
  T* buffer_ = nullptr;
};

}  // namespace bootmanager
