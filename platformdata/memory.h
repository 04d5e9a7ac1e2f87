// Pool memory and byte helpers, and the owner that gives pool buffers back.
#pragma once

#include "uefi/uefi.h"

namespace platformdata {

// Boot-services pool, zero-filled; null when the pool is exhausted.
VOID* AllocateZeroPool(UINTN size);
// Gives a pool buffer back; accepts null.
void ReleasePool(VOID* buffer);

void CopyMem(VOID* destination, const VOID* source, UINTN length);
void ZeroMem(VOID* buffer, UINTN length);
bool CompareMem(const VOID* a, const VOID* b, UINTN length);  // true when equal

// Owns one pool buffer and releases it when it goes out of scope; Release()
// hands it over to a caller who then frees it.
template <typename T>
class PoolPtr {
 public:
  PoolPtr() = default;
  explicit PoolPtr(T* pointer) : pointer_(pointer) {}
  ~PoolPtr() { ReleasePool(pointer_); }
  PoolPtr(const PoolPtr&) = delete;
  PoolPtr& operator=(const PoolPtr&) = delete;

  T* Get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  T& operator[](UINTN index) const { return pointer_[index]; }
  T* Release() {
    T* pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }
  void Reset(T* pointer = nullptr) {
    ReleasePool(pointer_);
    pointer_ = pointer;
  }
  // For services that allocate the buffer themselves and return it through a
  // pointer argument.
  VOID** OutPointer() {
    Reset();
    return reinterpret_cast<VOID**>(&pointer_);
  }

 private:
  T* pointer_ = nullptr;
};

// A zeroed pool buffer of `size` bytes viewed as T, owned.
template <typename T>
PoolPtr<T> AllocateOwned(UINTN size) {
  return PoolPtr<T>(static_cast<T*>(AllocateZeroPool(size)));
}

}  // namespace platformdata
