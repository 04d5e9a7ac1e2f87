/*
 * Puts the display, the serial terminal and the keyboard behind the system table's consoles and
 * checks the files that record what a person would see. Devices are connected and marked first,
 * then text and a key pass through ConOut and ConIn, and the folder is written last. One
 * OutputString must reach both outputs, so their screen files have to be equal.
 */
#include "emulator/devices/reference_consoles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "emulator/devices/png_image.h"
#include "tests/emulator/devices/console_test_board.h"
#include "uefi/protocols/console_device.h"

namespace emulator {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole console side of the reference board, with the devices marked as
// console devices the way the boot manager marks those it connects.
TEST(ReferenceConsoles, WhatAPersonSeesIsWrittenToAFolder) {
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  testing::ConsoleTestPci pci;
  ReferenceConsoles consoles;
  ASSERT_EQ(consoles.Install(), EFI_SUCCESS);
  pci.Enumerate();
  for (EFI_HANDLE function : {pci.Lpc(), pci.Vga(), pci.Lan()})
    bs->ConnectController(function, nullptr, nullptr, true);

  // The marker has a null interface: its GUID on the handle is the whole message. The connect
  // after it gives drivers that look for the marker a chance to start on the device.
  auto mark = [&](EFI_HANDLE device, const EFI_GUID& guid) {
    ASSERT_EQ(bs->InstallProtocolInterface(&device, &guid, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
    bs->ConnectController(device, nullptr, nullptr, false);
  };
  mark(consoles.Keyboard().Controller(), EFI_CONSOLE_IN_DEVICE_GUID);
  mark(consoles.Display().Output(), EFI_CONSOLE_OUT_DEVICE_GUID);
  mark(consoles.SerialTerminal().Child(), EFI_CONSOLE_OUT_DEVICE_GUID);

  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  st->ConOut->SetAttribute(st->ConOut, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE));
  st->ConOut->ClearScreen(st->ConOut);
  st->ConOut->OutputString(st->ConOut, u"Boot Manager\r\n\r\n  Press F2 to enter setup");
  consoles.Keys().Press(kTicksPerSecond, Scan(SCAN_F2));
  UINTN index = 0;
  ASSERT_EQ(bs->WaitForEvent(1, &st->ConIn->WaitForKey, &index), EFI_SUCCESS);
  EFI_INPUT_KEY key{};
  ASSERT_EQ(st->ConIn->ReadKeyStroke(st->ConIn, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_F2);

  // The process ID keeps test runs at the same time out of each other's folder.
  auto folder = std::filesystem::temp_directory_path() / ("consoles-" + std::to_string(::getpid()));
  ASSERT_TRUE(consoles.WriteWhatAPersonSees(folder));
  std::string screen = ReadFile(folder / "display-screen.txt");
  // The text itself has one empty line, which is two newlines in a row; three in a row mark the
  // blank rows below it, where the comparison stops.
  EXPECT_EQ(screen.substr(0, screen.find("\n\n\n")), "Boot Manager\n\n  Press F2 to enter setup");
  EXPECT_EQ(ReadFile(folder / "serial-screen.txt"), screen);
  // The transcript keeps the characters as sent, with \r\n, where the screen file has bare
  // newlines.
  EXPECT_EQ(ReadFile(folder / "display-transcript.txt"), "Boot Manager\r\n\r\n  Press F2 to enter setup");
  // Bold, white on blue: the terminal's form of the attribute set above.
  EXPECT_NE(ReadFile(folder / "serial-line.txt").find("\x1b[1;37;44m"), std::string::npos);
  auto picture = ReadPng((folder / "display.png").string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1024u);
  EXPECT_EQ(picture->At(200, 190).Blue, 0x98);  // inside the text area, the blue background
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace emulator
