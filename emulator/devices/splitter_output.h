// The console splitter's output: one virtual EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL
// on a handle of its own (no device path), writing to every text output
// device that carries its mark (EFI_CONSOLE_OUT_DEVICE_GUID for ConOut,
// EFI_STANDARD_ERROR_DEVICE_GUID for StdErr).
//
// A driver for such devices: it opens the mark BY_DRIVER and the device's
// text output as a child controller of the virtual handle. Its modes are the
// sizes every device has (in the first device's order; 80x25 alone while it
// has no device), each mapped to the device's own mode number. Every call
// goes to every device and answers the first error (or the first warning);
// the cursor follows the first device. A device that joins is set to the
// current mode, attribute and cursor visibility.
#pragma once

#include <string>
#include <vector>

#include "emulator/devices/splitter_driver.h"
#include "uefi/protocols/simple_text_output.h"

namespace emulator {

class SplitterOutput : public SplitterDriver {
 public:
  SplitterOutput(const EFI_GUID& mark, std::string name);
  ~SplitterOutput() override;

  EFI_STATUS CreateVirtualHandle();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOut() { return &out_.protocol; }
  std::vector<EFI_HANDLE> Devices() const;

 protected:
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Device {
    EFI_HANDLE handle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out;
  };
  struct Mode {
    UINTN columns;
    UINTN rows;
    std::vector<UINTN> device_modes;  // per device, in device order
  };

  // False when the size in use is no longer one of the modes (the splitter is then in mode 0).
  bool RebuildModes();
  void SyncCursor();
  // The first error of the devices' answers, else the first warning, else success.
  template <typename Call>
  EFI_STATUS ForEachDevice(Call call);

  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* string) noexcept;
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* string) noexcept;
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode, UINTN* columns,
                                     UINTN* rows) noexcept;
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode) noexcept;
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN attribute) noexcept;
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN column,
                                             UINTN row) noexcept;
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN visible) noexcept;

  ProtocolRecord<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, SplitterOutput> out_{};
  SIMPLE_TEXT_OUTPUT_MODE mode_{};
  std::vector<Device> devices_;
  std::vector<Mode> modes_;
};

}  // namespace emulator
