// The C++ objects behind the children an emulated driver creates: the
// interfaces a child handle carries live in them, so they are created before
// the child is installed and destroyed only once the child is gone.
//
//   T& device = devices_.Add(controller, std::make_unique<T>(...));
//   EFI_STATUS status = AddChild(controller, ..., {{guid, device.Interface()}}, &handle);
//   if (EFI_ERROR(status)) devices_.Remove(&device); else devices_.SetHandle(&device, handle);
//   ...
//   // in Stop, after the base has removed the children:
//   devices_.Prune(controller, ChildrenOf(controller));
#pragma once

#include <algorithm>
#include <list>
#include <memory>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

template <typename T>
class ChildObjects {
 public:
  T& Add(EFI_HANDLE controller, std::unique_ptr<T> object) {
    entries_.push_back({controller, nullptr, std::move(object)});
    return *entries_.back().object;
  }
  void SetHandle(const T* object, EFI_HANDLE handle) {
    for (auto& entry : entries_)
      if (entry.object.get() == object) entry.handle = handle;
  }
  void Remove(const T* object) {
    entries_.remove_if([&](const Entry& entry) { return entry.object.get() == object; });
  }
  // Drops the objects of `controller` whose child is not among `live`.
  void Prune(EFI_HANDLE controller, const std::vector<EFI_HANDLE>& live) {
    entries_.remove_if([&](const Entry& entry) {
      return entry.controller == controller &&
             std::find(live.begin(), live.end(), entry.handle) == live.end();
    });
  }
  // The objects created on `controller`, in creation order.
  std::vector<T*> Of(EFI_HANDLE controller) const {
    std::vector<T*> objects;
    for (const auto& entry : entries_)
      if (entry.controller == controller) objects.push_back(entry.object.get());
    return objects;
  }

 private:
  struct Entry {
    EFI_HANDLE controller;
    EFI_HANDLE handle;
    std::unique_ptr<T> object;
  };
  // A list, so that an object's place stays put while others come and go
  // inside the calls that install or remove a child.
  std::list<Entry> entries_;
};

}  // namespace emulator
