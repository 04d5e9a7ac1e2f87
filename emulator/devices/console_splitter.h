// The console splitter: the virtual ConIn, ConOut and StdErr of the system
// table, each aggregating the text devices that carry its console mark
// (EFI_CONSOLE_IN_DEVICE_GUID, EFI_CONSOLE_OUT_DEVICE_GUID,
// EFI_STANDARD_ERROR_DEVICE_GUID).
//
// Install creates the three virtual handles, installs the three drivers and
// points the system table's ConsoleInHandle/ConIn, ConsoleOutHandle/ConOut
// and StandardErrorHandle/StdErr at them, with the table's CRC recomputed,
// so the consoles work from the start of the boot and pick up devices as
// they are marked and connected. When the splitter goes away, the system
// table stops pointing at it.
#pragma once

#include "emulator/devices/splitter_input.h"
#include "emulator/devices/splitter_output.h"

namespace emulator {

class ConsoleSplitter {
 public:
  ConsoleSplitter();
  ConsoleSplitter(const ConsoleSplitter&) = delete;
  ConsoleSplitter& operator=(const ConsoleSplitter&) = delete;
  ~ConsoleSplitter();

  EFI_STATUS Install();

  SplitterInput& ConIn() { return in_; }
  SplitterOutput& ConOut() { return out_; }
  SplitterOutput& StdErr() { return err_; }

 private:
  SplitterInput in_;
  SplitterOutput out_;
  SplitterOutput err_;
};

}  // namespace emulator
