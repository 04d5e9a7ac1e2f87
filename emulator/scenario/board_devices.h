// A board description turned into the emulated hardware and device drivers
// of one boot: the PCI root bridge and bus, the SATA/IDE controllers with
// their disks, partitions and file systems, the USB host controllers with
// their keyboards and mass-storage devices, the ISA devices behind the LPC
// bridge (PS/2 keyboard, COM1 with its terminal), the VGA display with its
// graphics text console, the network card with its PXE boot stack and the
// scripted boot server, the console splitter and the platform console
// drivers. Nothing is connected here: connecting is the boot manager's work.
//
// The scripted keys of the boot go to the keyboard they name. What a person
// sees is kept: the text screen of the display (or of the terminal when
// there is no display), the console transcripts, and the frame buffer each
// virtual second it changed.
//
// What the board describes but the emulator cannot build (a disk on a
// function that is no disk controller, a USB port the controller lacks, a
// key for a keyboard the board does not have) is listed in NotBuilt() and in
// the boot log, not dropped silently.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/core/virtual_clock.h"
#include "emulator/devices/board_hardware.h"
#include "emulator/devices/console_platform.h"
#include "emulator/devices/console_splitter.h"
#include "emulator/devices/graphics_console.h"
#include "emulator/devices/key_script.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "emulator/devices/network_card.h"
#include "emulator/devices/pci_host.h"
#include "emulator/devices/ps2_keyboard.h"
#include "emulator/devices/pxe_boot.h"
#include "emulator/devices/serial_port.h"
#include "emulator/devices/storage_drivers.h"
#include "emulator/devices/terminal.h"
#include "emulator/devices/usb_drivers.h"
#include "emulator/devices/vga_display.h"
#include "emulator/legacy/csm_model.h"
#include "emulator/scenario/board_description.h"
#include "emulator/scenario/scenario.h"

namespace emulator {

// The most frame-buffer pictures one boot keeps.
constexpr size_t kMaxPictures = 16;
// How often the screen is looked at for a new picture, in virtual time.
constexpr UINT64 kCapturePeriod = 2 * kTicksPerMillisecond;

struct CapturedFrame {
  UINT64 time = 0;  // virtual ticks
  UINT32 width = 0;
  UINT32 height = 0;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;
};

class BoardDevices {
 public:
  // On the current platform; its clock paces the pictures. Without
  // `take_pictures` the frame buffer is never copied and Pictures() is empty.
  BoardDevices(const BoardDescription& board, const std::vector<ScriptedKey>& keys, bool take_pictures = true);
  BoardDevices(const BoardDevices&) = delete;
  BoardDevices& operator=(const BoardDevices&) = delete;
  ~BoardDevices();

  EFI_HANDLE RootBridge() const { return pci_.RootBridgeHandle(); }
  const std::vector<std::string>& NotBuilt() const { return not_built_; }
  // The legacy BIOS; null on a board without a CSM.
  CsmModel* Csm() { return csm_.get(); }

  // What a person sees at the end of the boot.
  std::string ScreenText() const;
  std::string Transcript() const;
  std::string SerialTranscript() const;
  // The pictures taken while the boot ran and the frame buffer now, each
  // different from the one before.
  std::vector<CapturedFrame> Pictures() const;

 private:
  void BuildPci(const BoardDescription& board);
  void BuildDisks(const BoardDescription& board);
  void BuildUsb(const BoardDescription& board);
  void BuildNetwork(const BoardDescription& board);
  void BuildConsoles(const BoardDescription& board);
  void BuildLegacyBios(const BoardDescription& board);
  void ScriptKeys(const std::vector<ScriptedKey>& keys);
  void NoteNotBuilt(std::string what);
  void CaptureFrame();
  bool SameAsLastPicture(const FrameBuffer& frame) const;
  std::optional<CapturedFrame> CurrentFrame() const;

  BoardHardware hardware_;
  PciHost pci_{hardware_};
  StorageDrivers storage_{hardware_};
  UsbDrivers usb_{hardware_};
  KeyScript ps2_keys_;
  KeyScript usb_keys_;  // every USB keyboard types these
  bool usb_keyboard_ = false;
  PxeScript network_;
  std::unique_ptr<LpcIsaBus> isa_;
  std::unique_ptr<Ps2Keyboard> ps2_;
  std::unique_ptr<SerialPort> serial_;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<VgaDisplay> vga_;
  std::unique_ptr<GraphicsConsole> graphics_console_;
  std::unique_ptr<NetworkCard> nic_;
  std::unique_ptr<PxeBootDriver> network_boot_;
  ConsoleSplitter splitter_;
  ConsolePlatform console_in_{ConsoleKind::Input};
  ConsolePlatform console_out_{ConsoleKind::Output};
  std::unique_ptr<CsmModel> csm_;
  std::vector<std::string> not_built_;
  bool take_pictures_ = true;
  std::vector<CapturedFrame> pictures_;
  VirtualClock::AlarmId capture_alarm_ = 0;
};

// The bytes a terminal sends for a key (escape sequences for the scan-code
// keys, which every terminal type decodes); "" for a key it has none for.
std::string TerminalKeyBytes(const ScriptedKey& key);

}  // namespace emulator
