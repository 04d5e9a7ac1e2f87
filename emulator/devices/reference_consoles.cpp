/*
 * Sets up the board's console and network drivers and saves what they showed as files. The
 * constructor hands the shared key script, serial port and network script to the devices that use
 * them, Install puts everything on the current platform, and the two const methods read the
 * devices' state without changing it.
 */
#include "emulator/devices/reference_consoles.h"

#include <system_error>

#include "emulator/devices/screen_files.h"

namespace emulator {

// Members are built in declaration order, so the class must declare keys_, serial_ and network_
// before the devices that receive them here.
ReferenceConsoles::ReferenceConsoles(ReferenceConsolesConfig config)
    : keyboard_(keys_),
      terminal_(serial_, config.terminal),
      display_(std::move(config.display)),
      nic_(config.mac),
      network_boot_(network_, config.network_stack) {}

EFI_STATUS ReferenceConsoles::Install() {
  EFI_STATUS status = splitter_.Install();
  EmulatedDriver* drivers[] = {&isa_,        &keyboard_,        &serial_, &terminal_,
                               &display_,    &display_console_, &nic_,    &network_boot_,
                               &console_in_, &console_out_};
  // The status is tested before each install, so a failed splitter installs no driver and the
  // first driver to fail ends the loop. Drivers installed before it stay installed.
  for (EmulatedDriver* driver : drivers) {
    if (EFI_ERROR(status)) break;
    status = driver->Install();
  }
  return status;
}

bool ReferenceConsoles::WriteWhatAPersonSees(const std::filesystem::path& folder) const {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  // The &= below does not short-circuit: after one file fails, the others are still written and
  // the result stays false.
  bool written = true;
  if (const TextOutputDevice* console = display_console_.Output()) {
    written &= WriteTextScreen(console->Screen(), folder, "display");
  }
  if (display_.Output() != nullptr) written &= WriteFrameBufferPng(display_.Frame(), folder / "display.png");
  if (terminal_.Child() != nullptr) written &= WriteTextScreen(terminal_.Output().Screen(), folder, "serial");
  if (serial_.Port() != nullptr) written &= WriteBytes(serial_.Transcript(), folder / "serial-line.txt");
  return written;
}

bool ReferenceConsoles::SnapshotDisplay(const std::filesystem::path& png) const {
  return display_.Output() != nullptr && WriteFrameBufferPng(display_.Frame(), png);
}

}  // namespace emulator
