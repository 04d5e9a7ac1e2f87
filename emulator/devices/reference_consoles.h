// The console and network devices of the reference board in one place, for
// scenarios and the program: the ISA bus behind the LPC bridge (00:1F.0)
// with the PS/2 keyboard and COM1 with its terminal, the VGA (00:02.0) with
// its graphics text console, the network card (00:19.0) with its PXE boot
// stack, the platform console drivers and the console splitter.
//
//   ReferenceConsoles consoles;
//   consoles.Keys().Press(3 * kTicksPerSecond, Scan(SCAN_F2));
//   consoles.Network().ipv4 = PxeAnswer::Serve("bootx64.efi", ImageFileBytes("OsLoader"));
//   consoles.Install();            // drivers and the splitter on the current platform
//   ... boot ...
//   consoles.WriteWhatAPersonSees("out/boot1");
//
// The PCI functions themselves come from the board's PCI bus; the drivers
// start when their functions are connected.
#pragma once

#include <filesystem>

#include "emulator/devices/console_platform.h"
#include "emulator/devices/console_splitter.h"
#include "emulator/devices/graphics_console.h"
#include "emulator/devices/key_script.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "emulator/devices/network_card.h"
#include "emulator/devices/ps2_keyboard.h"
#include "emulator/devices/pxe_boot.h"
#include "emulator/devices/serial_port.h"
#include "emulator/devices/terminal.h"
#include "emulator/devices/vga_display.h"

namespace emulator {

struct ReferenceConsolesConfig {
  DisplayConfig display;
  TerminalType terminal = TerminalType::PcAnsi;
  MacAddress mac = kReferenceMac;
  NetworkStackConfig network_stack;
};

class ReferenceConsoles {
 public:
  explicit ReferenceConsoles(ReferenceConsolesConfig config = {});
  ReferenceConsoles(const ReferenceConsoles&) = delete;
  ReferenceConsoles& operator=(const ReferenceConsoles&) = delete;

  // Installs every driver and the splitter on the current platform; the
  // system table's consoles are the splitter's from then on.
  EFI_STATUS Install();

  KeyScript& Keys() { return keys_; }
  SerialPort& Serial() { return serial_; }
  PxeScript& Network() { return network_; }
  Ps2Keyboard& Keyboard() { return keyboard_; }
  Terminal& SerialTerminal() { return terminal_; }
  VgaDisplay& Display() { return display_; }
  GraphicsConsole& DisplayConsole() { return display_console_; }
  NetworkCard& Nic() { return nic_; }
  PxeBootDriver& NetworkBoot() { return network_boot_; }
  ConsoleSplitter& Splitter() { return splitter_; }

  // Writes into `folder` (made when missing):
  //   display-screen.txt, display-transcript.txt  the graphics console's grid and transcript
  //   display.png                                 the frame buffer
  //   serial-screen.txt, serial-transcript.txt    the terminal's grid and transcript
  //   serial-line.txt                             the bytes that went over COM1, escapes included
  // A device that never started leaves its files out. False when a file could not be written.
  bool WriteWhatAPersonSees(const std::filesystem::path& folder) const;
  // The frame buffer as it is now, for pictures taken during a boot (splash, prompt, progress).
  bool SnapshotDisplay(const std::filesystem::path& png) const;

 private:
  KeyScript keys_;
  PxeScript network_;
  LpcIsaBus isa_;
  Ps2Keyboard keyboard_;
  SerialPort serial_;
  Terminal terminal_;
  VgaDisplay display_;
  GraphicsConsole display_console_;
  NetworkCard nic_;
  PxeBootDriver network_boot_;
  ConsolePlatform console_in_{ConsoleKind::Input};
  ConsolePlatform console_out_{ConsoleKind::Output};
  ConsoleSplitter splitter_;
};

}  // namespace emulator
