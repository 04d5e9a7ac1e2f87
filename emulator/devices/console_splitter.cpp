/*
 * Hooks three splitter drivers into the system table and unhooks them again. Install runs as a
 * chain in which the first error skips every later step, so the table is written only once all
 * three drivers are in place. The destructor clears only the entries that still hold this object's
 * interfaces.
 */
#include "emulator/devices/console_splitter.h"

#include "emulator/core/platform.h"
#include "uefi/protocols/console_device.h"

namespace emulator {

ConsoleSplitter::ConsoleSplitter()
    : out_(EFI_CONSOLE_OUT_DEVICE_GUID, "ConSplitterOut"),
      err_(EFI_STANDARD_ERROR_DEVICE_GUID, "ConSplitterErr") {}

ConsoleSplitter::~ConsoleSplitter() {
  Platform* platform = Platform::CurrentOrNull();
  if (platform == nullptr) return;
  EFI_SYSTEM_TABLE* st = platform->SystemTable();
  bool ours = false;
  // Compared by pointer, so an entry that has since been pointed at another console keeps its
  // value.
  if (st->ConIn == in_.TextIn()) {
    st->ConsoleInHandle = nullptr;
    st->ConIn = nullptr;
    ours = true;
  }
  if (st->ConOut == out_.TextOut()) {
    st->ConsoleOutHandle = nullptr;
    st->ConOut = nullptr;
    ours = true;
  }
  if (st->StdErr == err_.TextOut()) {
    st->StandardErrorHandle = nullptr;
    st->StdErr = nullptr;
    ours = true;
  }
  // The header CRC covers these fields, so it must be recomputed once one is cleared.
  if (ours) platform->RefreshSystemTableCrc();
}

EFI_STATUS ConsoleSplitter::Install() {
  EFI_STATUS status = in_.CreateVirtualHandle();
  if (!EFI_ERROR(status)) status = out_.CreateVirtualHandle();
  if (!EFI_ERROR(status)) status = err_.CreateVirtualHandle();
  // All three virtual handles exist before the first driver is installed.
  if (!EFI_ERROR(status)) status = in_.Install();
  if (!EFI_ERROR(status)) status = out_.Install();
  if (!EFI_ERROR(status)) status = err_.Install();
  if (EFI_ERROR(status)) return status;
  Platform& platform = Platform::Current();
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  st->ConsoleInHandle = in_.VirtualHandle();
  st->ConIn = in_.TextIn();
  st->ConsoleOutHandle = out_.VirtualHandle();
  st->ConOut = out_.TextOut();
  st->StandardErrorHandle = err_.VirtualHandle();
  st->StdErr = err_.TextOut();
  platform.RefreshSystemTableCrc();
  return EFI_SUCCESS;
}

}  // namespace emulator
