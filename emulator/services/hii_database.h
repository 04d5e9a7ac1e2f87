// The platform's HII database: package lists registered by handle, as
// EFI_HII_DATABASE_PROTOCOL gives them to drivers, and the host-side view
// the string and image services and the tests read them through.
//
// NewPackageList checks what it is given before keeping a copy: the list's
// PackageLength must cover its header, every package header and length must
// lie inside the list, and the list must close with an end package; anything
// else is EFI_INVALID_PARAMETER, so a driver that builds a broken list is
// caught here. Members not listed below answer EFI_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "uefi/protocols/hii_database.h"

namespace emulator {

class HiiDatabase {
 public:
  struct PackageList {
    EFI_HII_HANDLE handle = nullptr;
    EFI_HANDLE driver = nullptr;
    EFI_GUID guid{};
    std::vector<uint8_t> bytes;  // the whole list, header included
  };

  HiiDatabase();
  HiiDatabase(const HiiDatabase&) = delete;
  HiiDatabase& operator=(const HiiDatabase&) = delete;

  // NewPackageList, RemovePackageList and ListPackageLists (by package type;
  // EFI_HII_PACKAGE_TYPE_GUID lists are not told apart by their GUID).
  EFI_HII_DATABASE_PROTOCOL* Protocol() { return &instance_.protocol; }

  EFI_STATUS Add(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver, EFI_HII_HANDLE* handle);
  EFI_STATUS Remove(EFI_HII_HANDLE handle);
  const PackageList* Find(EFI_HII_HANDLE handle) const;  // null when unknown
  const std::vector<PackageList>& Lists() const { return lists_; }

  // The packages of `type` in a list, each from its header to its end, in list order.
  static std::vector<std::span<const uint8_t>> Packages(const PackageList& list, uint8_t type);

 private:
  struct Instance {
    EFI_HII_DATABASE_PROTOCOL protocol;
    HiiDatabase* owner;
  };
  static HiiDatabase* Owner(const EFI_HII_DATABASE_PROTOCOL* protocol);
  static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                          const EFI_HII_PACKAGE_LIST_HEADER* PackageList, EFI_HANDLE DriverHandle,
                                          EFI_HII_HANDLE* Handle);
  static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle);
  static EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                            const EFI_GUID* PackageGuid, UINTN* HandleBufferLength,
                                            EFI_HII_HANDLE* Handle);

  Instance instance_{};
  std::vector<PackageList> lists_;
  uintptr_t next_handle_ = 0x4848'0000;  // handles are tokens, never dereferenced
};

}  // namespace emulator
