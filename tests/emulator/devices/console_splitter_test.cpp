/*
 * Runs the console splitter and the platform console drivers on an emulated board and checks which
 * devices end up behind ConIn, ConOut and StdErr. ConsoleBoard stores the console variables,
 * installs the splitter and the drivers, then enumerates PCI and connects the LPC and VGA
 * functions, so the variables are in place before a console device appears. The tests then use the
 * system table's consoles as a caller would and look at the results on the device side: screens,
 * the serial transcript and the simulated clock. The last test feeds damaged multi-instance paths
 * to the instance search directly.
 */
#include "emulator/devices/console_splitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "emulator/core/crc32.h"
#include "emulator/devices/console_platform.h"
#include "emulator/devices/graphics_console.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "emulator/devices/ps2_keyboard.h"
#include "emulator/devices/serial_port.h"
#include "emulator/devices/terminal.h"
#include "emulator/devices/vga_display.h"
#include "tests/emulator/devices/console_test_board.h"
#include "tests/emulator/devices/console_variable_stub.h"
#include "tests/emulator/devices/device_test_support.h"
#include "uefi/runtime_services.h"

namespace emulator {
namespace {

using testing::console_variables;
using testing::GetConsoleVariable;

constexpr char16_t kKeyboard[] = u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";
constexpr char16_t kTerminal[] =
    u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()";
constexpr char16_t kDisplay[] = u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";

// The console devices of the reference board, the platform console drivers
// and the splitter, with the console variables given.
struct ConsoleBoard {
  // Declared first so that it is built before the other members and destroyed after them; bs and
  // st are read from it, and ConsoleTestPci finds it through Platform::Current().
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  EFI_RUNTIME_SERVICES runtime{};
  KeyScript keys;
  testing::ConsoleTestPci pci;
  LpcIsaBus isa;
  // Takes keys in its constructor, as terminal takes port, so each source has to be declared
  // before its user.
  Ps2Keyboard keyboard{keys};
  SerialPort port;
  Terminal terminal{port};
  VgaDisplay vga;
  GraphicsConsole console;
  ConsolePlatform platform_in{ConsoleKind::Input};
  ConsolePlatform platform_out{ConsoleKind::Output};
  ConsoleSplitter splitter;

  ConsoleBoard(std::u16string con_in, std::u16string con_out, std::u16string err_out) {
    // The map is shared by all tests of the program; values from an earlier board would otherwise
    // still name devices here.
    console_variables.clear();
    runtime.GetVariable = GetConsoleVariable;
    platform.SetRuntimeServices(&runtime);
    SetConsoleVariable(u"ConIn", con_in);
    SetConsoleVariable(u"ConOut", con_out);
    SetConsoleVariable(u"ErrOut", err_out);
    splitter.Install();
    for (EmulatedDriver* driver : std::initializer_list<EmulatedDriver*>{
             &isa, &keyboard, &port, &terminal, &vga, &console, &platform_in, &platform_out})
      driver->Install();
    // This connect is not recursive: it creates the PCI function handles and leaves them without
    // device drivers. The two recursive connects below then build the keyboard, serial and display
    // stacks; the LAN function stays unconnected.
    pci.Enumerate();
    bs->ConnectController(pci.Lpc(), nullptr, nullptr, true);
    bs->ConnectController(pci.Vga(), nullptr, nullptr, true);
  }

  void SetConsoleVariable(const char16_t* name, const std::u16string& text) {
    // Empty text leaves the variable out of the map, so a read gives EFI_NOT_FOUND instead of an
    // empty value.
    if (text.empty()) return;
    // A comma in the text separates instances, so one variable can name several devices.
    auto path = TextToDevicePath(text);
    ASSERT_TRUE(path);
    console_variables[name] = *path;
  }
};

TEST(ConsoleSplitter, SystemTablePointsAtTheSplitterFromTheStart) {
  Platform platform;
  ConsoleSplitter splitter;
  ASSERT_EQ(splitter.Install(), EFI_SUCCESS);
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  EXPECT_EQ(st->ConIn, splitter.ConIn().TextIn());
  EXPECT_EQ(st->ConOut, splitter.ConOut().TextOut());
  EXPECT_EQ(st->StdErr, splitter.StdErr().TextOut());
  EXPECT_EQ(st->ConsoleInHandle, splitter.ConIn().VirtualHandle());
  // The header checksum is computed with its own field zero. A copy is cleared for that, so the
  // live table stays intact. Installing the splitter changed pointers in the table, so a checksum
  // not renewed afterwards would differ.
  EFI_SYSTEM_TABLE copy = *st;
  copy.Hdr.CRC32 = 0;
  EXPECT_EQ(ComputeCrc32(&copy, copy.Hdr.HeaderSize), st->Hdr.CRC32);
  // With no device yet the consoles take output and have no keys.
  EXPECT_EQ(st->ConOut->OutputString(st->ConOut, u"early"), EFI_SUCCESS);
  EFI_INPUT_KEY key{};
  EXPECT_EQ(st->ConIn->ReadKeyStroke(st->ConIn, &key), EFI_NOT_READY);
  VOID* in_ex = nullptr;
  EXPECT_EQ(platform.BootServices()->HandleProtocol(st->ConsoleInHandle,
                                                    &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &in_ex),
            EFI_SUCCESS);
}

TEST(ConsoleSplitter, ConOutWritesToBothDevicesAndErrOutOnlyToItsOwn) {
  ConsoleBoard board(kKeyboard, std::u16string(kTerminal) + u"," + kDisplay, kTerminal);
  EXPECT_EQ(board.splitter.ConOut().Devices().size(), 2u);
  EXPECT_EQ(board.splitter.StdErr().Devices().size(), 1u);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = board.st->ConOut;
  // The only size both devices have.
  EXPECT_EQ(out->Mode->MaxMode, 1);
  ASSERT_EQ(out->OutputString(out, u"Press F2 for setup\r\n"), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorRow, 1);
  // The terminal belongs to both ConOut and ErrOut. The line break above left its cursor on row 1,
  // so the error text lands there, while row 1 of the display stays empty.
  board.st->StdErr->OutputString(board.st->StdErr, u"error!");

  const TextScreen& display = board.console.Output()->Screen();
  const TextScreen& terminal = board.terminal.Output().Screen();
  EXPECT_EQ(display.RowText(0), "Press F2 for setup");
  EXPECT_EQ(terminal.RowText(0), "Press F2 for setup");
  EXPECT_EQ(terminal.RowText(1), "error!");
  EXPECT_EQ(display.RowText(1), "");
  EXPECT_NE(board.port.Transcript().find("Press F2 for setup\r\nerror!"), std::string::npos);
}

TEST(ConsoleSplitter, KeysFromEveryAggregatedInputArriveOnConIn) {
  ConsoleBoard board(std::u16string(kKeyboard) + u"," + kTerminal, kDisplay, u"");
  EXPECT_EQ(board.splitter.ConIn().Devices().size(), 2u);
  board.keys.Press(kTicksPerSecond, Scan(SCAN_F2));
  // The escape sequence for cursor down, due one second after F2, so the two waits below return at
  // 1000 ms and 2000 ms and show which device supplied each key.
  board.port.Send(2 * kTicksPerSecond, "\x1b[B");
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = board.st->ConIn;
  UINTN index = 0;
  EFI_INPUT_KEY key{};
  ASSERT_EQ(board.bs->WaitForEvent(1, &in->WaitForKey, &index), EFI_SUCCESS);
  // The division drops any remainder below a millisecond.
  EXPECT_EQ(board.platform.Clock().Now() / kTicksPerMillisecond, 1000u);
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_F2);
  ASSERT_EQ(board.bs->WaitForEvent(1, &in->WaitForKey, &index), EFI_SUCCESS);
  EXPECT_EQ(board.platform.Clock().Now() / kTicksPerMillisecond, 2000u);
  ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_DOWN);
  EXPECT_EQ(in->ReadKeyStroke(in, &key), EFI_NOT_READY);
}

// A notify function receives only the key data and no context pointer, so the count has to be
// global; the test resets it before registering.
int pauses = 0;
EFI_STATUS EFIAPI OnPause(EFI_KEY_DATA*) {
  ++pauses;
  return EFI_SUCCESS;
}

TEST(ConsoleSplitter, KeyNotifyOnTheSplitterReachesDevicesAndLeavesWithThem) {
  ConsoleBoard board(kKeyboard, kDisplay, u"");
  VOID* in_ex = nullptr;
  ASSERT_EQ(
      board.bs->HandleProtocol(board.st->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &in_ex),
      EFI_SUCCESS);
  auto* ex = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(in_ex);
  pauses = 0;
  EFI_KEY_DATA pause = Scan(SCAN_PAUSE);
  VOID* handle = nullptr;
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &pause, OnPause, &handle), EFI_SUCCESS);
  board.keys.Press(kTicksPerSecond, Scan(SCAN_PAUSE));
  // Two seconds, in microseconds, carry the clock past the key due at one second. Nothing reads
  // ConIn here, so the count comes from the notification alone.
  board.bs->Stall(2'000'000);
  EXPECT_EQ(pauses, 1);

  // The keyboard goes away: its marks come off first and the splitter lets it go.
  ASSERT_EQ(board.bs->DisconnectController(board.keyboard.Controller(), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(board.splitter.ConIn().Devices().empty());
  // The registration belongs to the splitter and outlives the keyboard, so it can still be removed
  // once; after that the handle is no longer valid.
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_SUCCESS);
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_INVALID_PARAMETER);
}

// The keyboard and the terminal are connected here too, but ConIn and ErrOut are absent, so
// neither of those consoles gains a device.
TEST(ConsolePlatform, MarksOnlyDevicesTheVariablesName) {
  ConsoleBoard board(u"", kDisplay, u"");
  EXPECT_TRUE(board.splitter.ConIn().Devices().empty());
  ASSERT_EQ(board.splitter.ConOut().Devices().size(), 1u);
  EXPECT_EQ(board.splitter.ConOut().Devices()[0], board.vga.Output());
  EXPECT_TRUE(board.splitter.StdErr().Devices().empty());
}

TEST(ConsolePlatform, InstanceWalkStaysInsideMalformedValues) {
  auto keyboard = TextToDevicePath(kKeyboard);
  auto both = TextToDevicePath(std::u16string(kDisplay) + u"," + kKeyboard);
  ASSERT_TRUE(keyboard && both);
  auto* path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(keyboard->data());
  EXPECT_TRUE(InstancesContain(both->data(), both->size(), path));
  // Cut inside the second instance, and a node whose length is zero.
  EXPECT_FALSE(InstancesContain(both->data(), both->size() - 6, path));
  std::vector<UINT8> zero_length = *both;
  // Bytes 2 and 3 are the first node's length. A walk that advanced by it would stay at offset 0
  // for good, so the answer has to be false although the keyboard instance further on is intact.
  zero_length[2] = zero_length[3] = 0;
  EXPECT_FALSE(InstancesContain(zero_length.data(), zero_length.size(), path));
}

}  // namespace
}  // namespace emulator
