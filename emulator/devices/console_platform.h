// The platform console drivers: they mark the text devices that the console
// variables name, so that the console splitter takes them in.
//
// The input driver binds to handles with EFI_SIMPLE_TEXT_INPUT_PROTOCOL and
// a device path that is one of the instances of "ConIn", and installs
// EFI_CONSOLE_IN_DEVICE_GUID there; the output driver does the same for
// EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL with "ConOut" (EFI_CONSOLE_OUT_DEVICE_GUID)
// and "ErrOut" (EFI_STANDARD_ERROR_DEVICE_GUID). Each opens the text
// protocol BY_DRIVER, so that a device going away first takes its marks off.
// The variables are read when a device is connected; a device that joins a
// variable later is marked at its next connection (the next boot).
#pragma once

#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"

namespace emulator {

enum class ConsoleKind { Input, Output };

class ConsolePlatform : public EmulatedDriver {
 public:
  explicit ConsolePlatform(ConsoleKind kind);
  ~ConsolePlatform() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  // At most two marks (console out and standard error), in a fixed array:
  // these frames call services, so they hold nothing that needs freeing.
  struct Marks {
    const EFI_GUID* guids[2];
    size_t count = 0;
  };
  // The marks `controller` should get and does not have yet.
  Marks MissingMarks(EFI_HANDLE controller);
  bool VariableNames(const CHAR16* variable, const EFI_DEVICE_PATH_PROTOCOL* path);

  ConsoleKind kind_;
  const EFI_GUID* text_protocol_;
  std::vector<UINT8> value_;  // the console variable being read
  struct Marked {
    EFI_HANDLE handle;
    Marks marks;
  };
  std::vector<Marked> marked_;
};

// True when one instance of the multi-instance path in `value` equals `path`
// (both compared without their end nodes). The walk stays inside `value`
// and stops at a node shorter than its header.
bool InstancesContain(const UINT8* value, UINTN size, const EFI_DEVICE_PATH_PROTOCOL* path);

}  // namespace emulator
