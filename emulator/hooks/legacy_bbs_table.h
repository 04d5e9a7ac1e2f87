// A minimal legacy BIOS as the boot option providers see it before a CSM
// model exists: GetBbsInfo hands out a BBS table, the platform's table of
// device paths has one slot per entry, and the entries' description strings
// lie in an emulated first megabyte of memory at real-mode far pointers.
//
//   emulator::LegacyBbsTable bbs;
//   bbs.AddEntry(path, 1, 2, "Legacy disk");   // class, device type, text (null: none)
//   bbs.Install();                             // on the current platform
//   // the driver reads strings through the window bbs.LowMemory() gives
#pragma once

#include <string>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "uefi/framework/legacy_bios.h"

namespace emulator {

class LegacyBbsTable {
 public:
  LegacyBbsTable();
  LegacyBbsTable(const LegacyBbsTable&) = delete;
  LegacyBbsTable& operator=(const LegacyBbsTable&) = delete;
  ~LegacyBbsTable();

  // One entry for the device at `path`; a null description leaves the
  // string's segment 0. Entries are added before Install.
  void AddEntry(const path_bytes::Bytes& path, UINT8 bbsClass, UINT16 deviceType, const char* description);
  // Publishes the legacy BIOS protocol and the device-path table.
  void Install();
  // The emulated first megabyte, for the driver's low-memory window.
  const std::vector<UINT8>& LowMemory() const { return low_memory_; }

  EFI_STATUS BbsInfo(UINT16* hddCount, VOID** hddInfo, UINT16* bbsCount, VOID** bbsTable);

 private:
  std::vector<UINT8> table_;
  std::vector<path_bytes::Bytes> paths_;
  std::vector<EFI_DEVICE_PATH_PROTOCOL*> path_table_;
  std::vector<UINT8> low_memory_;
  UINTN next_string_;
  EFI_LEGACY_BIOS_PROTOCOL protocol_{};
};

}  // namespace emulator
