#include "emulator/services/hii_database.h"

#include <algorithm>
#include <cstring>

namespace emulator {
namespace {

constexpr size_t kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);

// The package list's packages as (offset, length); false when a header or a
// package runs past the list or the list does not close with an end package.
bool WalkPackages(std::span<const uint8_t> list, std::vector<std::pair<size_t, size_t>>* packages) {
  size_t at = kListHeaderSize;
  while (at + sizeof(EFI_HII_PACKAGE_HEADER) <= list.size()) {
    const UINT32 length = HiiPackageLength(list.data() + at);
    const UINT8 type = HiiPackageType(list.data() + at);
    if (length < sizeof(EFI_HII_PACKAGE_HEADER) || length > list.size() - at) return false;
    if (type == EFI_HII_PACKAGE_END) return at + length == list.size();
    packages->emplace_back(at, length);
    at += length;
  }
  return false;
}

}  // namespace

HiiDatabase::HiiDatabase() {
  instance_.owner = this;
  instance_.protocol.NewPackageList = NewPackageList;
  instance_.protocol.RemovePackageList = RemovePackageList;
  instance_.protocol.ListPackageLists = ListPackageLists;
}

HiiDatabase* HiiDatabase::Owner(const EFI_HII_DATABASE_PROTOCOL* protocol) {
  if (protocol == nullptr) return nullptr;
  return reinterpret_cast<const Instance*>(protocol)->owner;
}

EFI_STATUS HiiDatabase::Add(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver, EFI_HII_HANDLE* handle) {
  if (list == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 length = 0;
  std::memcpy(&length, &list->PackageLength, sizeof(length));
  if (length < kListHeaderSize) return EFI_INVALID_PARAMETER;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(list), length);
  std::vector<std::pair<size_t, size_t>> packages;
  if (!WalkPackages(bytes, &packages)) return EFI_INVALID_PARAMETER;
  PackageList kept;
  kept.handle = reinterpret_cast<EFI_HII_HANDLE>(next_handle_);
  next_handle_ += 0x10;
  kept.driver = driver;
  std::memcpy(&kept.guid, &list->PackageListGuid, sizeof(EFI_GUID));
  kept.bytes.assign(bytes.begin(), bytes.end());
  lists_.push_back(std::move(kept));
  *handle = lists_.back().handle;
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::Remove(EFI_HII_HANDLE handle) {
  auto found = std::find_if(lists_.begin(), lists_.end(), [&](const PackageList& l) { return l.handle == handle; });
  if (found == lists_.end()) return EFI_NOT_FOUND;
  lists_.erase(found);
  return EFI_SUCCESS;
}

const HiiDatabase::PackageList* HiiDatabase::Find(EFI_HII_HANDLE handle) const {
  for (const PackageList& list : lists_) {
    if (list.handle == handle) return &list;
  }
  return nullptr;
}

std::vector<std::span<const uint8_t>> HiiDatabase::Packages(const PackageList& list, uint8_t type) {
  std::vector<std::pair<size_t, size_t>> packages;
  WalkPackages(list.bytes, &packages);
  std::vector<std::span<const uint8_t>> result;
  for (const auto& [offset, length] : packages) {
    if (HiiPackageType(list.bytes.data() + offset) == type)
      result.emplace_back(list.bytes.data() + offset, length);
  }
  return result;
}

EFI_STATUS EFIAPI HiiDatabase::NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                              const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                              EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  HiiDatabase* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  try {
    return owner->Add(PackageList, DriverHandle, Handle);
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

EFI_STATUS EFIAPI HiiDatabase::RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle) {
  HiiDatabase* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  return owner->Remove(Handle);
}

EFI_STATUS EFIAPI HiiDatabase::ListPackageLists(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                                const EFI_GUID*, UINTN* HandleBufferLength,
                                                EFI_HII_HANDLE* Handle) {
  HiiDatabase* owner = Owner(This);
  if (owner == nullptr || HandleBufferLength == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> handles;
  try {
    for (const PackageList& list : owner->lists_) {
      if (PackageType == EFI_HII_PACKAGE_TYPE_ALL || !Packages(list, PackageType).empty())
        handles.push_back(list.handle);
    }
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (handles.empty()) return EFI_NOT_FOUND;
  const UINTN needed = handles.size() * sizeof(EFI_HII_HANDLE);
  if (*HandleBufferLength < needed || Handle == nullptr) {
    *HandleBufferLength = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Handle, handles.data(), needed);
  *HandleBufferLength = needed;
  return EFI_SUCCESS;
}

}  // namespace emulator
