/*
 * Drives a serial console from both of its ends. SerialBoard connects the driver stack on an
 * emulated board, then the tests call the UEFI text protocols on the terminal's child handle while
 * they read or feed raw bytes at the port. Output is checked as escape sequences in the port's
 * transcript and as cells in the terminal's own screen. Input is queued with a time and comes back
 * as keys once the emulated clock gets there. The key decoder is also run by itself over a table
 * of byte strings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulator/devices/lpc_isa_bus.h"
#include "emulator/devices/serial_port.h"
#include "emulator/devices/terminal.h"
#include "emulator/devices/terminal_keys.h"
#include "tests/emulator/devices/console_test_board.h"
#include "tests/emulator/devices/device_test_support.h"

namespace emulator {
namespace {

using testing::Get;
using testing::HasPath;

// COM1 behind the LPC bridge with the terminal driver on it, connected.
struct SerialBoard {
  // Members are built in this order and destroyed in reverse, so the platform that bs comes from
  // outlives the drivers, and the port exists before the terminal that is given it.
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  testing::ConsoleTestPci pci;
  LpcIsaBus isa;
  SerialPort port;
  Terminal terminal{port};

  // The drivers are installed and the PCI bus enumerated before the connect, whose recursive flag
  // lets one call on the LPC handle bring up the bus, the port and the terminal.
  SerialBoard() {
    isa.Install();
    port.Install();
    terminal.Install();
    pci.Enumerate();
    bs->ConnectController(pci.Lpc(), nullptr, nullptr, true);
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out() {
    return Get<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(terminal.Child(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
  }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* In() {
    return Get<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>(terminal.Child(), EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
  }
};

TEST(SerialTerminal, ChildPathsOfThePortAndTheTerminal) {
  SerialBoard board;
  ASSERT_NE(board.port.Port(), nullptr);
  ASSERT_NE(board.terminal.Child(), nullptr);
  EXPECT_TRUE(HasPath(board.port.Port(), u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)"));
  EXPECT_TRUE(HasPath(board.terminal.Child(),
                      u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()"));
  EXPECT_NE(
      Get<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL>(board.terminal.Child(), EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID),
      nullptr);
}

TEST(SerialTerminal, OutputReachesTheLineAsAnsiAndTheGridKeepsTheScreen) {
  SerialBoard board;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = board.Out();
  ASSERT_NE(out, nullptr);
  // Starting the terminal set its colours, cleared the far screen and showed the cursor.
  EXPECT_EQ(board.port.Transcript(), "\x1b[0;37;40m\x1b[2J\x1b[1;1H\x1b[?25h");
  // Marks the end of the start-up bytes so that the comparison below covers only what this test
  // writes.
  size_t start = board.port.Transcript().size();

  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
  ASSERT_EQ(out->OutputString(out, u"Boot \x2500 Menu\r\n"), EFI_SUCCESS);
  ASSERT_EQ(out->SetCursorPosition(out, 4, 2), EFI_SUCCESS);
  ASSERT_EQ(out->OutputString(out, u"ok"), EFI_SUCCESS);
  // White on blue becomes 1;37;44 (bright, foreground 7, background 4). U+2500 goes out as a plain
  // hyphen, and zero-based column 4, row 2 becomes the one-based row and column 3;5.
  EXPECT_EQ(board.port.Transcript().substr(start), "\x1b[1;37;44mBoot - Menu\r\n\x1b[3;5Hok");

  const TextScreen& screen = board.terminal.Output().Screen();
  EXPECT_EQ(screen.RowText(0), "Boot \xE2\x94\x80 Menu");
  // Columns 0 to 3 were skipped by the cursor move, so they read back as blanks.
  EXPECT_EQ(screen.RowText(2), "    ok");
  EXPECT_EQ(Utf8(screen.Transcript()), "Boot \xE2\x94\x80 Menu\r\nok");
  EXPECT_EQ(out->TestString(out, u"\x4E2D"), EFI_UNSUPPORTED);  // no ASCII look-alike
}

TEST(SerialTerminal, BytesFromTheFarEndArriveAsKeysAtTheirTimes) {
  SerialBoard board;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = board.In();
  ASSERT_NE(in, nullptr);
  board.port.Send(kTicksPerSecond, "\x1b[Ax\r");
  EFI_INPUT_KEY key{};
  EXPECT_EQ(in->ReadKeyStroke(in, &key), EFI_NOT_READY);
  UINTN index = 0;
  // The wait moves the emulated clock on to the arrival time, which is why it reads 1000 ms
  // afterwards.
  ASSERT_EQ(board.bs->WaitForEvent(1, &in->WaitForKey, &index), EFI_SUCCESS);
  EXPECT_EQ(board.platform.Clock().Now() / kTicksPerMillisecond, 1000u);
  std::vector<std::pair<UINT16, CHAR16>> keys;
  while (in->ReadKeyStroke(in, &key) == EFI_SUCCESS) keys.emplace_back(key.ScanCode, key.UnicodeChar);
  // The three bytes of ESC [ A make one key with a scan code and no character; x and the carriage
  // return are characters with scan code 0.
  EXPECT_EQ(keys, (std::vector<std::pair<UINT16, CHAR16>>{{SCAN_UP, 0}, {0, u'x'}, {0, u'\r'}}));
}

TEST(TerminalKeys, SequencesOfEachTerminalType) {
  struct Case {
    const char* what;
    TerminalType type;
    std::string bytes;
    std::vector<std::pair<UINT16, CHAR16>> keys;
  };
  // The VT100+ bytes are split into two literals because a hex escape swallows the hex digits
  // after it: "\x1b2" would be a single character.
  const Case cases[] = {
      {"cursor keys", TerminalType::PcAnsi, "\x1b[A\x1b[D", {{SCAN_UP, 0}, {SCAN_LEFT, 0}}},
      {"xterm tilde keys",
       TerminalType::Vt100,
       "\x1b[3~\x1b[15~\x1b[24~",
       {{SCAN_DELETE, 0}, {SCAN_F5, 0}, {SCAN_F12, 0}}},
      {"PC-ANSI function keys", TerminalType::PcAnsi, "\x1b[M\x1b[V", {{SCAN_F1, 0}, {SCAN_F10, 0}}},
      {"VT100 SS3 function keys", TerminalType::Vt100, "\x1bOP\x1bOS", {{SCAN_F1, 0}, {SCAN_F4, 0}}},
      {"VT100+ escape digits",
       TerminalType::Vt100Plus,
       "\x1b"
       "2\x1b@",
       {{SCAN_F2, 0}, {SCAN_F12, 0}}},
      {"ESC alone is the Escape key", TerminalType::Vt100, "\x1b", {{SCAN_ESC, 0}}},
      {"ESC before a letter", TerminalType::PcAnsi, "\x1bq", {{SCAN_ESC, 0}, {0, u'q'}}},
      {"DEL and BS are backspace", TerminalType::PcAnsi, "\x7f\x08", {{0, 8}, {0, 8}}},
      {"unknown sequence dropped", TerminalType::PcAnsi, "\x1b[99~z", {{0, u'z'}}},
      {"sequence cut short dropped", TerminalType::PcAnsi, "a\x1b[12", {{0, u'a'}}},
      {"UTF-8 on VT-UTF8", TerminalType::VtUtf8, "\xC3\xA9\xE2\x94\x80", {{0, 0xE9}, {0, 0x2500}}},
      {"truncated UTF-8 dropped", TerminalType::VtUtf8, "\xE2\x94", {}},
      {"other control bytes dropped", TerminalType::PcAnsi, "\x01\x02y", {{0, u'y'}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<UINT16, CHAR16>> keys;
    size_t at = 0;
    while (at < c.bytes.size()) {
      EFI_INPUT_KEY key{};
      bool has_key = false;
      // The decoder sees the rest of the bytes on each pass and reports how many it used, with or
      // without a key. Taking none would make this loop endless, hence the assertion.
      size_t taken = DecodeTerminalKey(std::string_view(c.bytes).substr(at), c.type, &key, &has_key);
      ASSERT_GT(taken, 0u) << c.what;
      at += taken;
      if (has_key) keys.emplace_back(key.ScanCode, key.UnicodeChar);
    }
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST(SerialPort, LineSettingsRebuildThePathAndLoopbackReturnsWrites) {
  SerialBoard board;
  auto* serial = Get<EFI_SERIAL_IO_PROTOCOL>(board.port.Port(), EFI_SERIAL_IO_PROTOCOL_GUID);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->SetAttributes(serial, 0, 0, 0, DefaultParity, 9, DefaultStopBits), EFI_INVALID_PARAMETER);
  // Zeros and Default values leave a setting to the driver, so the one explicit field is what gets
  // refused: nine data bits above, 230400 baud here.
  EXPECT_EQ(serial->SetAttributes(serial, 230400, 0, 0, DefaultParity, 0, DefaultStopBits),
            EFI_INVALID_PARAMETER);
  ASSERT_EQ(serial->SetAttributes(serial, 9600, 0, 0, EvenParity, 7, OneStopBit), EFI_SUCCESS);
  EXPECT_EQ(serial->Mode->BaudRate, 9600u);
  EXPECT_TRUE(HasPath(board.port.Port(), u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)/Uart(9600,7,E,1)"));

  EXPECT_EQ(serial->SetControl(serial, EFI_SERIAL_CLEAR_TO_SEND), EFI_UNSUPPORTED);
  ASSERT_EQ(serial->SetControl(serial, EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE), EFI_SUCCESS);
  UINTN size = 3;
  char sent[] = "abc";
  ASSERT_EQ(serial->Write(serial, &size, sent), EFI_SUCCESS);
  UINT32 control = 0;
  serial->GetControl(serial, &control);
  // A clear "buffer empty" bit means the written bytes came back as input.
  EXPECT_EQ(control & EFI_SERIAL_INPUT_BUFFER_EMPTY, 0u);
  char got[8] = {};
  size = sizeof(got);
  // Eight bytes are asked for and three are there, so size comes back as 3 along with the timeout,
  // and the data is still valid.
  EXPECT_EQ(serial->Read(serial, &size, got), EFI_TIMEOUT);  // fewer bytes than asked for
  EXPECT_EQ(std::string(got, size), "abc");
}

}  // namespace
}  // namespace emulator
