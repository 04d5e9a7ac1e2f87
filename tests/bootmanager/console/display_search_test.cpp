/*
 * Follows the search for a display from stored or missing "ConOut" to a graphics console, and then
 * the handover to a legacy video driver. ConnectConsoleVariable starts the search, a watch for new
 * text outputs picks up the console that appears, and its path ends up in "ConOut". The tests
 * steer this by the number of VGA controllers, by leaving out the graphics console driver and by
 * what is stored beforehand. They then look at which controllers the display drivers hold as well
 * as at the variable, because a correct "ConOut" does not show how many controllers were connected
 * on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "bootmanager/console/console_variables.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/hooks/console_control.h"
#include "protocols/console_markers.h"
#include "tests/bootmanager/console/console_board.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/simple_text_output.h"

namespace console_test {
namespace {

using bootmanager::ConnectConsoleVariable;

constexpr char kFirstDisplay[] = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";

TEST(DisplaySearch, MissingConOutConnectsVgaControllersUntilTheFirstGraphicsConsole) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 2});
  EXPECT_EQ(ConnectConsoleVariable(u"ConOut"), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleText(u"ConOut"), kFirstDisplay);
  EXPECT_EQ(board.ConsoleAttributes(u"ConOut"), bds_test::kNonVolatile);
  EXPECT_EQ(board.Vga(0).Controller(), board.PciHandle(0x2));
  EXPECT_EQ(board.Vga(1).Controller(), nullptr) << "the controller after the winner stays unconnected";
}

TEST(DisplaySearch, SerialTerminalComingUpWhileTheWatchIsOpenIsNoDisplay) {
  // A text output without graphics installed while the watch is open is
  // neither added to "ConOut" nor taken for the display.
  ConsoleBoard board({.lpc = LpcDevices::Isa, .vga_controllers = 0});
  bootmanager::WatchForTextOutput();
  board.ConnectAllPci();
  // Makes sure the terminal really came up; otherwise the two checks below would pass merely
  // because no text output had appeared.
  ASSERT_NE(board.Terminal().Child(), nullptr);
  EXPECT_FALSE(board.ConsoleText(u"ConOut"));
  EXPECT_FALSE(bootmanager::TextOutputWatchFoundDisplay());
  // No search runs here to end the watch, so the test closes what it opened.
  bootmanager::CloseTextOutputWatch();
}

TEST(DisplaySearch, WithoutAGraphicsConsoleEveryControllerIsTriedAndConOutStaysMissing) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 2, .graphics_console = false});
  // The search reports success even though no console came of it, so the status alone does not
  // prove that "ConOut" exists.
  EXPECT_EQ(ConnectConsoleVariable(u"ConOut"), EFI_SUCCESS);
  EXPECT_FALSE(board.ConsoleText(u"ConOut"));
  // An output on the second display shows that the search went on past the first controller.
  EXPECT_NE(board.Vga(1).Output(), nullptr);

  // The watch ended with the search: a graphics console installed later is
  // not added to "ConOut".
  std::vector<UINT8> path = PathBytes(u"PciRoot(0x0)/Pci(0x4,0x0)/AcpiAdr(0x80010100)");
  EFI_GRAPHICS_OUTPUT_PROTOCOL gop{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL text{};
  EFI_HANDLE late = nullptr;
  // Graphics output and text output arrive on one handle with a device path, which is the form of
  // a graphics console, so an open watch would have added it.
  ASSERT_EQ(board.BootServices()->InstallMultipleProtocolInterfaces(
                &late, &EFI_DEVICE_PATH_PROTOCOL_GUID, emulator::path_bytes::View(path),
                &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &gop, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &text, nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(board.ConsoleText(u"ConOut"));
  // The interfaces are locals declared after the board and are destroyed before it, so they have
  // to leave the handle database first.
  board.BootServices()->UninstallMultipleProtocolInterfaces(
      late, &EFI_DEVICE_PATH_PROTOCOL_GUID, emulator::path_bytes::View(path), &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
      &gop, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &text, nullptr);
}

// Records the controllers the display search asks to connect.
struct ConnectRecorder {
  // Static because the boot services table holds a plain function pointer without a context. The
  // call is passed on with its arguments and status unchanged, so the search behaves as it would
  // without the recorder.
  static EFI_STATUS EFIAPI ConnectController(EFI_HANDLE controller, EFI_HANDLE* drivers,
                                             EFI_DEVICE_PATH_PROTOCOL* remaining, BOOLEAN recursive) {
    controllers.push_back(controller);
    return original(controller, drivers, remaining, recursive);
  }
  static inline EFI_CONNECT_CONTROLLER original = nullptr;
  static inline std::vector<EFI_HANDLE> controllers;
};

TEST(DisplaySearch, DeviceFromBeforeClassCodesIsTriedAsAVgaController) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 0, .pre_class_code_vga = true});
  board.EnumeratePci();
  // The original must be saved before the table entry is replaced; the other way round the
  // recorder would call itself without end.
  ConnectRecorder::original = board.BootServices()->ConnectController;
  board.BootServices()->ConnectController = ConnectRecorder::ConnectController;
  // The status does not matter, as no driver takes this device; what counts is that the search
  // asked for it.
  ConnectConsoleVariable(u"ConOut");
  const std::vector<EFI_HANDLE>& asked = ConnectRecorder::controllers;
  EXPECT_NE(std::find(asked.begin(), asked.end(), board.PciHandle(0x05)), asked.end());
  EXPECT_EQ(std::find(asked.begin(), asked.end(), board.PciHandle(0x1F)), asked.end()) << "the LPC bridge is no display";
  board.BootServices()->ConnectController = ConnectRecorder::original;
}

TEST(DisplaySearch, StoredDisplayPathIsKeptWhenItsConsoleComesUp) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 2});
  board.SetConsole(u"ConOut", u"PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)");
  EXPECT_EQ(bootmanager::ConnectConsoleDevices(u"ConOut"), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleText(u"ConOut"), "PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)");
  // Vga(i) counts display drivers and not PCI slots: the first one holds 00:03.0 here because the
  // stored path leads straight there.
  EXPECT_EQ(board.Vga(0).Controller(), board.PciHandle(0x3));
  EXPECT_EQ(board.Vga(1).Controller(), nullptr) << "00:02.0 is not connected";
}

TEST(DisplaySearch, StaleDisplayPathGivesWayToTheDisplayFound) {
  // The stored output is not one the controller has: the instance is
  // dropped and the display search finds the real one.
  {
    ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 1});
    board.SetConsole(u"ConOut", u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010300)");
    // This call by itself only drops the instance and leaves "ConOut" missing. Finding the real
    // display takes ConnectConsoleVariable, as the second block shows.
    EXPECT_EQ(bootmanager::ConnectConsoleDevices(u"ConOut"), EFI_DEVICE_ERROR);
    EXPECT_FALSE(board.ConsoleText(u"ConOut"));
  }
  {
    ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 1});
    board.SetConsole(u"ConOut", u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010300)");
    EXPECT_EQ(ConnectConsoleVariable(u"ConOut"), EFI_SUCCESS);
    EXPECT_EQ(board.ConsoleText(u"ConOut"), kFirstDisplay);
  }
}

TEST(DisplaySearch, StaleDisplayPathOfAStartedControllerGivesWayToItsOutputWithAnEdid) {
  // The display driver runs and its output child has an EDID, but no
  // graphics console yet: the stored output is not one the controller has,
  // so the instance is dropped and the output the EDID names is connected
  // in its place, which brings its console into "ConOut".
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 1});
  board.EnumeratePci();
  // Not recursive, so the display driver starts and creates its output child, but the graphics
  // console is not yet connected to that child.
  ASSERT_EQ(board.BootServices()->ConnectController(board.PciHandle(0x2), nullptr, nullptr, false), EFI_SUCCESS);
  ASSERT_NE(board.Vga(0).Output(), nullptr);
  board.SetConsole(u"ConOut", u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010300)");
  // The status still speaks for the stored instance, which failed, although "ConOut" names a
  // working display afterwards.
  EXPECT_EQ(bootmanager::ConnectConsoleDevices(u"ConOut"), EFI_DEVICE_ERROR);
  EXPECT_EQ(board.ConsoleText(u"ConOut"), kFirstDisplay);
}

TEST(DisplaySearch, ConnectDisplayOutputsChecksItsArguments) {
  ConsoleBoard board({.lpc = LpcDevices::None});
  board.EnumeratePci();
  EXPECT_EQ(bootmanager::ConnectDisplayOutputs(nullptr, nullptr), EFI_INVALID_PARAMETER);
  EFI_HANDLE vga = board.PciHandle(0x2);
  // A valid node of the wrong kind: the second argument has to name an output by an AcpiAdr node,
  // not the PCI device.
  std::vector<UINT8> pci = PathBytes(u"Pci(0x2,0x0)");
  EXPECT_EQ(bootmanager::ConnectDisplayOutputs(vga, emulator::path_bytes::View(pci)), EFI_INVALID_PARAMETER);
  std::vector<UINT8> adr = PathBytes(u"AcpiAdr(0x80010100)");
  EXPECT_EQ(bootmanager::ConnectDisplayOutputs(vga, emulator::path_bytes::View(adr)), EFI_SUCCESS);
  EXPECT_NE(board.Vga(0).Output(), nullptr);
}

// The legacy video driver of the tests: takes the VGA controller and puts a
// graphics output marked as legacy video on it.
class LegacyVideoDriver : public emulator::EmulatedDriver {
 public:
  LegacyVideoDriver() : EmulatedDriver("LegacyVideo", 0x01) {}
  // Adds the marker to the driver's image handle once the driver is installed. Its interface is
  // null because the presence of the GUID is the whole message.
  EFI_STATUS InstallWithMarker() {
    EFI_STATUS status = Install();
    EFI_HANDLE image = ImageHandle();
    if (!EFI_ERROR(status))
      status = emulator::Platform::Current().Handles().InstallProtocolInterface(&image, &LEGACY_VIDEO_DRIVER_GUID,
                                                                                EFI_NATIVE_INTERFACE, nullptr);
    return status;
  }
  EFI_HANDLE Controller() const { return controller_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    // One instance drives one controller, so further offers are turned down. The test below looks
    // for PCI I/O alone and not for a display class.
    if (controller_ != nullptr) return EFI_ALREADY_STARTED;
    return TestProtocol(controller, EFI_PCI_IO_PROTOCOL_GUID);
  }
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    VOID* pci = nullptr;
    EFI_STATUS status = OpenByDriver(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci);
    if (EFI_ERROR(status)) return status;
    // Stored only after the open has succeeded, so a failed start leaves the driver free to take a
    // controller later.
    controller_ = controller;
    return AddChild(controller, EFI_PCI_IO_PROTOCOL_GUID, *emulator::TextToDeviceNode(u"AcpiAdr(0x80010100)"),
                    {{EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &gop_}, {LEGACY_VIDEO_OUTPUT_GUID, nullptr}});
  }

 private:
  EFI_HANDLE controller_ = nullptr;
  // Zeroed, with null function pointers: it is there to be found on the child handle and must not
  // be called.
  EFI_GRAPHICS_OUTPUT_PROTOCOL gop_{};
};

TEST(DisplaySearch, SwitchToLegacyVideoHandsTheDisplayOverOnce) {
  ConsoleBoard board({.lpc = LpcDevices::None});
  EXPECT_EQ(bootmanager::SwitchDisplayToLegacyVideo(), EFI_NOT_FOUND);
  LegacyVideoDriver legacy;
  ASSERT_EQ(legacy.InstallWithMarker(), EFI_SUCCESS);
  emulator::ConsoleControl control;
  // The ordinary display driver has to own the controller first, or there would be nothing to hand
  // over.
  ASSERT_EQ(ConnectConsoleVariable(u"ConOut"), EFI_SUCCESS);
  ASSERT_NE(board.Vga(0).Output(), nullptr);

  EXPECT_EQ(bootmanager::SwitchDisplayToLegacyVideo(), EFI_SUCCESS);
  // The handover shows from both sides: the ordinary driver has let go of the controller and the
  // legacy driver holds one.
  EXPECT_EQ(board.Vga(0).Controller(), nullptr);
  EXPECT_NE(legacy.Controller(), nullptr);
  ASSERT_EQ(control.SetModes().size(), 1u);
  EXPECT_EQ(control.Mode(), EfiConsoleControlScreenText);

  // A repeated switch must change nothing, so the count of mode changes stays at one.
  EXPECT_EQ(bootmanager::SwitchDisplayToLegacyVideo(), EFI_ALREADY_STARTED);
  EXPECT_EQ(control.SetModes().size(), 1u);
}

}  // namespace
}  // namespace console_test
