// A board of console devices for the console tests: the BDS test platform
// (variables, device-path text) with the driver's tables, and behind the
// emulated PCI root bridge the LPC bridge at 00:1F.0 and VGA controllers at
// 00:02.0 (and 00:03.0 for a second one), with the emulated display and
// graphics console drivers.
//
// Behind the LPC bridge sits the emulated ISA bus, with the PS/2 keyboard
// at the path of the driver's "ConIn" default and a serial terminal on COM1.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/graphics_console.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "emulator/devices/pci_host.h"
#include "emulator/devices/ps2_keyboard.h"
#include "emulator/devices/serial_port.h"
#include "emulator/devices/terminal.h"
#include "emulator/devices/vga_display.h"
#include "tests/bootmanager/core/bds_platform.h"
#include "uefi/protocols/simple_text_input.h"

namespace console_test {

// The ISA bus behind the LPC bridge, with the PS/2 keyboard and the serial terminal on COM1.
enum class LpcDevices { None, Isa };

struct ConsoleBoardConfig {
  LpcDevices lpc = LpcDevices::Isa;
  int vga_controllers = 1;
  // A VGA-compatible device from before class codes (base class 0, sub-class
  // 1) at 00:05.0, which no display driver of the board takes.
  bool pre_class_code_vga = false;
  bool graphics_console = true;
  emulator::DisplayConfig display;
};

class ConsoleBoard {
 public:
  explicit ConsoleBoard(ConsoleBoardConfig config = {});

  bds_test::BdsPlatform& Bds() { return bds_; }
  EFI_BOOT_SERVICES* BootServices() { return bds_.Core().BootServices(); }
  emulator::VgaDisplay& Vga(size_t i) { return *vgas_.at(i); }
  emulator::Ps2Keyboard& Keyboard() { return ps2_; }
  emulator::KeyScript& Keys() { return keys_; }
  emulator::Terminal& Terminal() { return terminal_; }
  // Connects the root bridge (no recursion), as the PCI enumeration does.
  void EnumeratePci();
  // The PCI I/O handle of device `device`, function 0; null before enumeration.
  EFI_HANDLE PciHandle(UINT8 device);
  // Connects every PCI device recursively.
  void ConnectAllPci();

  // A console variable as device-path text with "|" between the instances;
  // nullopt when it is missing.
  std::optional<std::string> ConsoleText(const char16_t* name);
  std::optional<UINT32> ConsoleAttributes(const char16_t* name);
  void SetConsole(const char16_t* name, const std::u16string& text, UINT32 attributes = bds_test::kNonVolatile);
  void SetConsoleBytes(const char16_t* name, const std::vector<UINT8>& bytes);
  // Variable writes so far ("set ConIn size 30"), for asserting on what was written.
  std::vector<std::string> VariableWrites() { return bds_.LogOf({"variable"}); }

 private:
  bds_test::BdsPlatform bds_;
  emulator::BoardHardware board_;
  std::optional<emulator::PciHost> host_;
  emulator::LpcIsaBus isa_;
  emulator::KeyScript keys_;
  emulator::Ps2Keyboard ps2_{keys_};
  emulator::SerialPort serial_;
  emulator::Terminal terminal_{serial_};
  std::vector<std::unique_ptr<emulator::VgaDisplay>> vgas_;
  emulator::GraphicsConsole graphics_console_;
};

// Device-path text of one path as the tests write them.
std::string PathText(const EFI_DEVICE_PATH_PROTOCOL* path);
std::vector<UINT8> PathBytes(const std::u16string& text);

}  // namespace console_test
