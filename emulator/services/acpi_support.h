// The platform's ACPI support: EFI_ACPI_TABLE_PROTOCOL installs tables and
// EFI_ACPI_SDT_PROTOCOL lists them and notifies every table as it is
// installed.
//
// As OVMF's ACPI support does, InstallAcpiTable copies the table, fixes the
// copy's checksum, and then calls every registered notification with the
// copy while it can still be changed; a notification that changes it must
// fix the checksum itself. A notification registered by an image that
// has since been unloaded is not called: the emulator records an
// "unloaded-callback" fault instead, since on real firmware that call would
// run freed code. The AML handle services of the SDT protocol (Open, GetChild,
// GetOption, ...) are not provided and answer EFI_UNSUPPORTED.
//
//   emulator::AcpiSupport acpi;              // both protocols on a new handle
//   ... a driver registers its notification, tables are installed ...
//   acpi.Find(EFI_ACPI_DSDT_SIGNATURE);      // the final DSDT
//   acpi.WriteTableFiles("out");             // out/dsdt.dat, ... for iasl -d
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "uefi/protocols/acpi_sdt.h"
#include "uefi/protocols/acpi_table.h"
#include "uefi/uefi.h"

namespace emulator {

struct InstalledAcpiTable {
  UINTN key;
  std::vector<UINT8> bytes;  // as published: checksum fixed, then changed by the notifications
};

class AcpiSupport {
 public:
  // Installs the two protocols on a new handle of the current platform; one
  // ACPI support at a time (the SDT members get no interface pointer).
  AcpiSupport();
  ~AcpiSupport();
  AcpiSupport(const AcpiSupport&) = delete;
  AcpiSupport& operator=(const AcpiSupport&) = delete;
  static AcpiSupport* Current();

  EFI_HANDLE Handle() const { return handle_; }
  EFI_ACPI_TABLE_PROTOCOL* TableProtocol() { return &table_protocol_; }

  // The services behind the protocols.
  EFI_STATUS InstallAcpiTable(const VOID* buffer, UINTN size, UINTN* key);
  EFI_STATUS UninstallAcpiTable(UINTN key);
  EFI_STATUS GetAcpiTable(UINTN index, EFI_ACPI_SDT_HEADER** table, EFI_ACPI_TABLE_VERSION* version, UINTN* key);
  EFI_STATUS RegisterNotify(BOOLEAN reg, EFI_ACPI_NOTIFICATION_FN notification);

  // Installed tables in installation order.
  const std::deque<InstalledAcpiTable>& Tables() const { return tables_; }
  // The first table with `signature`, or null.
  const InstalledAcpiTable* Find(UINT32 signature) const;
  size_t NotificationCount() const { return notifications_.size(); }
  // Every table as a file of its own, named for its signature in lower case
  // ("dsdt.dat", "apic.dat"; "ssdt2.dat" for a second SSDT), as iasl -d reads
  // them. False when a file cannot be written.
  bool WriteTableFiles(const std::string& directory) const;

 private:
  struct Notification {
    EFI_ACPI_NOTIFICATION_FN function;
    EFI_HANDLE image;  // the image that was running when it registered; null for the platform
  };

  EFI_HANDLE handle_ = nullptr;
  EFI_ACPI_TABLE_PROTOCOL table_protocol_{};
  EFI_ACPI_SDT_PROTOCOL sdt_protocol_{};
  std::deque<InstalledAcpiTable> tables_;  // a deque: a published table never moves
  std::vector<Notification> notifications_;
  UINTN next_key_ = 1;
};

// The table's bytes sum to zero afterwards (the FACS has no checksum).
void FixAcpiChecksum(std::vector<UINT8>& table);

}  // namespace emulator
