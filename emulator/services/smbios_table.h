// The SMBIOS protocol of the emulated platform and the SMBIOS 3.0 table it
// assembles from the structures drivers add.
//
// Add copies a structure (formatted area, string-set, double zero) and gives
// it its handle: the one the caller asks for, or for SMBIOS_HANDLE_PI_RESERVED
// the lowest free one. The table is the structures in the order they were
// added, closed by an end-of-table structure (type 127) unless a driver added
// one; the 3.0 entry point ("_SM3_") gives its address and exact size.
//
//   emulator::SmbiosTable smbios;
//   smbios.Install();                 // EFI_SMBIOS_PROTOCOL on a new handle
//   ... drivers add structures ...
//   smbios.Table();                   // the structure table bytes
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uefi/protocols/smbios.h"

namespace emulator {

// The longest structure Add accepts: a string-set without its double zero
// within this many bytes is refused.
constexpr size_t kMaxSmbiosStructureSize = 0x10000;

struct SmbiosStructure {
  EFI_SMBIOS_HANDLE handle = 0;
  EFI_HANDLE producer = nullptr;
  std::vector<UINT8> bytes;  // header, formatted area, string-set with its double zero

  UINT8 Type() const { return bytes[0]; }
  UINT8 Length() const { return bytes[1]; }
  // String n (from 1) of the string-set; nullopt when there is none.
  std::optional<std::string> String(UINT8 number) const;
};

class SmbiosTable {
 public:
  SmbiosTable(UINT8 major_version = 3, UINT8 minor_version = 0);
  SmbiosTable(const SmbiosTable&) = delete;
  SmbiosTable& operator=(const SmbiosTable&) = delete;

  EFI_STATUS Install();
  EFI_SMBIOS_PROTOCOL* Protocol() { return &instance_.protocol; }
  static SmbiosTable& From(const EFI_SMBIOS_PROTOCOL* protocol);

  // The services, with the PI parameters and answers.
  EFI_STATUS Add(EFI_HANDLE producer, EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_TABLE_HEADER* record);
  EFI_STATUS UpdateString(const EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_STRING_NUMBER* number,
                          const CHAR8* text);
  EFI_STATUS Remove(EFI_SMBIOS_HANDLE handle);
  EFI_STATUS GetNext(EFI_SMBIOS_HANDLE* handle, const EFI_SMBIOS_TYPE* type, EFI_SMBIOS_TABLE_HEADER** record,
                     EFI_HANDLE* producer);

  const std::vector<SmbiosStructure>& Structures() const { return structures_; }
  std::vector<const SmbiosStructure*> OfType(UINT8 type) const;
  // The structure table: every structure in order, then the end of table.
  std::vector<UINT8> Table() const;
  // The 24-byte 3.0 entry point for the table at `table_address`, checksummed.
  std::vector<UINT8> EntryPoint(UINT64 table_address) const;
  // Builds the table in memory and installs its entry point in the
  // configuration table (SMBIOS3_TABLE_GUID), as firmware does for the OS.
  EFI_STATUS PublishConfigurationTable();

 private:
  struct Instance {
    EFI_SMBIOS_PROTOCOL protocol;
    SmbiosTable* owner;
  };
  SmbiosStructure* FindStructure(EFI_SMBIOS_HANDLE handle);

  Instance instance_;
  EFI_HANDLE protocol_handle_ = nullptr;
  std::vector<SmbiosStructure> structures_;
  std::vector<UINT8> published_table_;
  std::vector<UINT8> published_entry_point_;
};

}  // namespace emulator
