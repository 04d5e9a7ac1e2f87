// The HII database of the emulated platform, with the two protocols that
// reach it: EFI_HII_DATABASE_PROTOCOL (package lists) and
// EFI_HII_STRING_PROTOCOL (strings by id and language).
//
// A registered list keeps its packages in order; string packages are kept
// parsed, so that NewString and SetString change them and an export writes
// them out as they are now. Everything a caller hands in is read only within
// the sizes it gives; a malformed list is refused with EFI_INVALID_PARAMETER.
//
//   emulator::HiiDatabase hii;      // after the Platform
//   hii.Install();                  // both protocols on one new handle
//   hii.String(handle, 4, "en-US"); // what a driver stored
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/services/hii_string_package.h"
#include "uefi/protocols/hii_database.h"
#include "uefi/protocols/hii_string.h"

namespace emulator {

struct HiiPackage {
  UINT8 type = 0;
  std::vector<UINT8> bytes;                 // as registered (not kept for string packages)
  std::optional<HiiStringPackage> strings;  // for EFI_HII_PACKAGE_STRINGS
};

struct HiiPackageList {
  EFI_GUID guid{};
  EFI_HANDLE driver_handle = nullptr;
  std::vector<HiiPackage> packages;  // the end package not included
};

class HiiDatabase {
 public:
  HiiDatabase();
  ~HiiDatabase();
  HiiDatabase(const HiiDatabase&) = delete;
  HiiDatabase& operator=(const HiiDatabase&) = delete;

  // Installs both protocols on a new handle of the current platform.
  EFI_STATUS Install();
  EFI_HII_DATABASE_PROTOCOL* DatabaseProtocol() { return &database_.protocol; }
  EFI_HII_STRING_PROTOCOL* StringProtocol() { return &strings_.protocol; }
  // The database behind a protocol instance of this class.
  static HiiDatabase& From(const EFI_HII_DATABASE_PROTOCOL* protocol);
  static HiiDatabase& From(const EFI_HII_STRING_PROTOCOL* protocol);

  // Host-side views.
  std::vector<EFI_HII_HANDLE> Handles() const;  // registration order
  const HiiPackageList* Find(EFI_HII_HANDLE handle) const;
  // Number of NewPackageList calls that registered a list.
  UINT64 Registrations() const { return registrations_; }
  std::optional<std::u16string> String(EFI_HII_HANDLE handle, EFI_STRING_ID id, const std::string& language) const;

  // EFI_HII_DATABASE_PROTOCOL, with UEFI's parameters and answers.
  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* list, EFI_HANDLE driver, EFI_HII_HANDLE* handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER* list);
  EFI_STATUS ListPackageLists(UINT8 type, const EFI_GUID* guid, UINTN* length, EFI_HII_HANDLE* handles);
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE handle, UINTN* size, EFI_HII_PACKAGE_LIST_HEADER* buffer);
  EFI_STATUS RegisterPackageNotify(UINT8 type, const EFI_GUID* guid, EFI_HII_DATABASE_NOTIFY notify,
                                   EFI_HII_DATABASE_NOTIFY_TYPE when, EFI_HANDLE* notify_handle);
  EFI_STATUS UnregisterPackageNotify(EFI_HANDLE notify_handle);
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE* driver);

  // EFI_HII_STRING_PROTOCOL.
  EFI_STATUS NewString(EFI_HII_HANDLE handle, EFI_STRING_ID* id, const CHAR8* language, const CHAR16* language_name,
                       const CHAR16* text);
  EFI_STATUS GetString(const CHAR8* language, EFI_HII_HANDLE handle, EFI_STRING_ID id, CHAR16* text, UINTN* size,
                       EFI_FONT_INFO** font);
  EFI_STATUS SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language, const CHAR16* text);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE handle, CHAR8* languages, UINTN* size);
  EFI_STATUS GetSecondaryLanguages(EFI_HII_HANDLE handle, const CHAR8* primary, CHAR8* languages, UINTN* size);

 private:
  struct Entry {
    EFI_HII_HANDLE handle;
    HiiPackageList list;
  };
  struct Notification {
    EFI_HANDLE handle;
    UINT8 type;
    EFI_GUID guid;
    EFI_HII_DATABASE_NOTIFY notify;
    EFI_HII_DATABASE_NOTIFY_TYPE when;
  };
  struct DatabaseInstance {
    EFI_HII_DATABASE_PROTOCOL protocol;
    HiiDatabase* owner;
  };
  struct StringInstance {
    EFI_HII_STRING_PROTOCOL protocol;
    HiiDatabase* owner;
  };

  void InitializeStringProtocol();
  Entry* FindEntry(EFI_HII_HANDLE handle);
  const Entry* FindEntry(EFI_HII_HANDLE handle) const;
  HiiStringPackage* FindLanguage(Entry& entry, const std::string& language);
  std::vector<UINT8> Export(const Entry& entry) const;
  void Notify(const Entry& entry, const HiiPackage& package, EFI_HII_DATABASE_NOTIFY_TYPE what);

  DatabaseInstance database_;
  StringInstance strings_;
  EFI_HANDLE protocol_handle_ = nullptr;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Notification>> notifications_;
  UINT64 next_handle_ = 1;
  UINT64 registrations_ = 0;
};

// Parses the packages of a package list of `length` bytes (header included);
// nullopt when a package does not fit, has a length below 4, a string package
// is malformed, or the end package is missing.
std::optional<std::vector<HiiPackage>> ParsePackageList(const UINT8* list, size_t length);

}  // namespace emulator
