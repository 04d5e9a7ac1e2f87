/*
 * Adds the reference board's emulated devices to the boot-manager platform, once per process. The
 * constructor fills the board first, builds the PCI host and the drivers over it, and connects
 * from the root bridge last, when the whole set is in place.
 */
#include "fuzz/support/reference_board_platform.h"

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/key_script.h"
#include "emulator/devices/pci_host.h"
#include "emulator/devices/reference_board.h"
#include "emulator/devices/storage_drivers.h"
#include "emulator/devices/usb_drivers.h"
#include "fuzz/support/boot_manager_platform.h"

namespace fuzz {
namespace {

// Lives as long as the process, like the platform it is installed on.
struct ReferenceBoard {
  explicit ReferenceBoard(emulator::Platform& platform) {
    emulator::AddReferenceBoardPci(board);
    // The address of `keys` stays valid because this object is neither moved nor freed.
    storage = emulator::BuildReferenceBoardStorage(
        board, {.cd_drive = true, .usb_stick = true, .usb_keyboard = &keys});
    pci = std::make_unique<emulator::PciHost>(board);
    storage_drivers = std::make_unique<emulator::StorageDrivers>(board);
    usb_drivers = std::make_unique<emulator::UsbDrivers>(board);
    platform.BootServices()->ConnectController(pci->RootBridgeHandle(), nullptr, nullptr, true);
  }
  emulator::BoardHardware board;
  emulator::KeyScript keys;
  emulator::ReferenceStorage storage;
  std::unique_ptr<emulator::PciHost> pci;
  std::unique_ptr<emulator::StorageDrivers> storage_drivers;
  std::unique_ptr<emulator::UsbDrivers> usb_drivers;
};

}  // namespace

FuzzPlatform& ReferenceBoardPlatform() {
  static FuzzPlatform& platform = BootManagerPlatform();
  // First use must come before BeginInput: pool still held by the connected devices would
  // otherwise count as the input's leak.
  static ReferenceBoard* board = new ReferenceBoard(platform.Emulator());
  (void)board;
  return platform;
}

}  // namespace fuzz
