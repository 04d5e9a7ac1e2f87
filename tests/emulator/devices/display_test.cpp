/*
 * Checks the emulated display from the PCI function up to text drawn on its screen. DisplayBoard
 * installs the drivers, enumerates the bus and connects the VGA function, after which the tests
 * fetch the graphics and text protocols from the output child handle. Calls made through those
 * protocols are verified in the shared frame buffer or in the console's character grid. Other
 * tests cover the EDID block, a PNG round trip and a connect that starts the controller without an
 * output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "emulator/devices/edid.h"
#include "emulator/devices/graphics_console.h"
#include "emulator/devices/png_image.h"
#include "emulator/devices/screen_files.h"
#include "emulator/devices/vga_display.h"
#include "tests/emulator/devices/console_test_board.h"
#include "tests/emulator/devices/device_test_support.h"

namespace emulator {
namespace {

using testing::Get;
using testing::HasPath;

// The VGA controller at 00:02.0 with the display and graphics console drivers.
struct DisplayBoard {
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  testing::ConsoleTestPci pci;
  VgaDisplay vga;
  GraphicsConsole console;

  // Without the console, Text() gives null and the pixel tests have the frame buffer to
  // themselves.
  explicit DisplayBoard(bool with_console = true) {
    vga.Install();
    if (with_console) console.Install();
    // The VGA handle exists only after enumeration, so this has to come before the connect below.
    pci.Enumerate();
    bs->ConnectController(pci.Vga(), nullptr, nullptr, true);
  }
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop() {
    return Get<EFI_GRAPHICS_OUTPUT_PROTOCOL>(vga.Output(), EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID);
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Text() {
    return Get<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(vga.Output(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
  }
};

TEST(VgaDisplay, OutputChildCarriesGopEdidAndItsAdrPath) {
  DisplayBoard board(false);
  ASSERT_NE(board.vga.Output(), nullptr);
  EXPECT_TRUE(HasPath(board.vga.Output(), u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"));
  auto* discovered = Get<EFI_EDID_DISCOVERED_PROTOCOL>(board.vga.Output(), EFI_EDID_DISCOVERED_PROTOCOL_GUID);
  auto* active = Get<EFI_EDID_ACTIVE_PROTOCOL>(board.vga.Output(), EFI_EDID_ACTIVE_PROTOCOL_GUID);
  ASSERT_NE(discovered, nullptr);
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(discovered->SizeOfEdid, 128u);
  EXPECT_TRUE(EdidIsValid({discovered->Edid, discovered->SizeOfEdid}));
  // The controller's PCI I/O is open for the child, as ConnectDisplayOutputs looks for it.
  bool child_open = false;
  // The interface can have other openers, so one matching entry among them is enough.
  for (const auto& entry :
       board.platform.Handles().OpenInformation(board.pci.Vga(), EFI_PCI_IO_PROTOCOL_GUID))
    child_open |= entry.ControllerHandle == board.vga.Output() &&
                  entry.Attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
  EXPECT_TRUE(child_open);

  // The output starts in the monitor's preferred mode, and QueryMode hands out pool the caller frees.
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = board.Gop();
  ASSERT_EQ(gop->Mode->MaxMode, 2u);
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 1024u);
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
  UINTN size = 0;
  ASSERT_EQ(gop->QueryMode(gop, 0, &size, &info), EFI_SUCCESS);
  EXPECT_EQ(info->HorizontalResolution, 800u);
  EXPECT_EQ(info->VerticalResolution, 600u);
  EXPECT_EQ(board.bs->FreePool(info), EFI_SUCCESS);
  // MaxMode is a count: with 2 modes the valid numbers are 0 and 1, and 2 is the first one
  // refused. QueryMode reports that as an invalid parameter, SetMode below as unsupported.
  EXPECT_EQ(gop->QueryMode(gop, 2, &size, &info), EFI_INVALID_PARAMETER);
  ASSERT_EQ(gop->SetMode(gop, 0), EFI_SUCCESS);
  EXPECT_EQ(gop->Mode->FrameBufferSize, 800u * 600u * 4u);
  EXPECT_EQ(gop->SetMode(gop, 5), EFI_UNSUPPORTED);
}

TEST(VgaDisplay, StartedWithAnEndNodeMakesTheOutputOnlyWhenAskedFor) {
  Platform platform;
  testing::ConsoleTestPci pci;
  VgaDisplay vga;
  vga.Install();
  pci.Enumerate();
  // A remaining path that is only an end node asks the driver to start the controller and create
  // no child.
  auto end = path_bytes::End();
  ASSERT_EQ(platform.BootServices()->ConnectController(pci.Vga(), nullptr, path_bytes::View(end), false),
            EFI_SUCCESS);
  EXPECT_EQ(vga.Controller(), pci.Vga());
  EXPECT_EQ(vga.Output(), nullptr);
  auto adr = TextToDeviceNode(u"AcpiAdr(0x80010100)");
  ASSERT_TRUE(adr);
  // The converted text is a single node; it has to be made into a path before it can serve as the
  // remaining path.
  auto remaining = path_bytes::AppendNode(nullptr, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(adr->data()));
  // The controller is already running, so this second connect has only the named child to add.
  ASSERT_EQ(
      platform.BootServices()->ConnectController(pci.Vga(), nullptr, path_bytes::View(remaining), false),
      EFI_SUCCESS);
  EXPECT_NE(vga.Output(), nullptr);
}

TEST(Edid, ChecksumHeaderAndPreferredTiming) {
  EdidBlock edid = BuildEdid({});
  EXPECT_TRUE(EdidIsValid(edid));
  // The last byte of an EDID block is chosen so that all 128 bytes add up to 0 modulo 256.
  unsigned sum = 0;
  for (UINT8 byte : edid) sum += byte;
  EXPECT_EQ(sum % 256, 0u);
  auto preferred = EdidPreferredResolution(edid);
  ASSERT_TRUE(preferred);
  EXPECT_EQ(preferred->first, 1024u);
  EXPECT_EQ(preferred->second, 768u);
  EXPECT_EQ(edid[54] | (edid[55] << 8), 6500);  // 65 MHz in units of 10 kHz
  // Each letter takes 5 bits with A as 1: E=5, M=13, U=21 give 5*1024 + 13*32 + 21 = 5557 =
  // 0x15B5.
  EXPECT_EQ(edid[8], 0x15);                     // "EMU" packed, big-endian
  EXPECT_EQ(edid[9], 0xB5);

  MonitorConfig small;
  small.preferred = kTiming800x600;
  EdidBlock other = BuildEdid(small);
  EXPECT_TRUE(EdidIsValid(other));
  EXPECT_EQ(EdidPreferredResolution(other)->first, 800u);
  // Flipping one bit moves the sum by 1 in either direction, so the checksum can't hold.
  other[100] ^= 1;
  EXPECT_FALSE(EdidIsValid(other));
}

// The fields are in the order blue, green, red, reserved, so the third value is the red one.
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kRed = {0, 0, 0xFF, 0};
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kBlue = {0xFF, 0, 0, 0};

// The reserved byte is left out, as it carries no colour.
bool Same(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& a, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

TEST(VgaDisplay, BltOperationsMovePixelsAndRefuseRectanglesOffTheScreen) {
  DisplayBoard board(false);
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = board.Gop();
  ASSERT_NE(gop, nullptr);
  const FrameBuffer& fb = board.vga.Frame();

  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fill = kRed;
  // The fill covers columns 10 to 13 and rows 20 to 22, so (13, 22) is its last pixel and (14, 22)
  // the first one outside.
  ASSERT_EQ(gop->Blt(gop, &fill, EfiBltVideoFill, 0, 0, 10, 20, 4, 3, 0), EFI_SUCCESS);
  EXPECT_TRUE(Same(fb.At(10, 20), kRed));
  EXPECT_TRUE(Same(fb.At(13, 22), kRed));
  EXPECT_TRUE(Same(fb.At(14, 22), {0, 0, 0, 0}));

  // A 2x2 picture placed from the middle of a wider buffer (Delta is its row length in bytes).
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL picture[2][3] = {{kBlue, kBlue, kRed}, {kBlue, kRed, kBlue}};
  // Source column 1 skips the first pixel of each row, which leaves blue, red in the upper row and
  // red, blue in the lower. Delta is 3 pixels of 4 bytes, 12; it lets the second row start at
  // picture[1].
  ASSERT_EQ(gop->Blt(gop, &picture[0][0], EfiBltBufferToVideo, 1, 0, 100, 100, 2, 2, sizeof(picture[0])),
            EFI_SUCCESS);
  EXPECT_TRUE(Same(fb.At(100, 100), kBlue));
  EXPECT_TRUE(Same(fb.At(101, 100), kRed));
  EXPECT_TRUE(Same(fb.At(100, 101), kRed));

  // Overlapping video-to-video copy one row down keeps the source rows intact.
  ASSERT_EQ(gop->Blt(gop, nullptr, EfiBltVideoToVideo, 10, 20, 10, 21, 4, 3, 0), EFI_SUCCESS);
  EXPECT_TRUE(Same(fb.At(10, 23), kRed));
  EXPECT_TRUE(Same(fb.At(10, 20), kRed));

  EFI_GRAPHICS_OUTPUT_BLT_PIXEL back[4] = {};
  // With Delta 0 the rows are packed at the copied width, so back[2] is the start of the second
  // row, pixel (100, 101).
  ASSERT_EQ(gop->Blt(gop, back, EfiBltVideoToBltBuffer, 100, 100, 0, 0, 2, 2, 0), EFI_SUCCESS);
  EXPECT_TRUE(Same(back[0], kBlue));
  EXPECT_TRUE(Same(back[1], kRed));
  EXPECT_TRUE(Same(back[2], kRed));

  struct Case {
    const char* what;
    EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation;
    UINTN x, y, width, height;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer;
  };
  // The limits are 1024 and 768: 1020 + 5 = 1025 and 767 + 2 = 769 are each one too far. In the
  // wrapping case x + width comes out as 1, which a plain comparison of the sum would accept.
  const Case refused[] = {
      {"fill past the right edge", EfiBltVideoFill, 1020, 0, 5, 1, &fill},
      {"fill past the bottom", EfiBltVideoFill, 0, 767, 1, 2, &fill},
      {"coordinates that wrap around", EfiBltVideoFill, ~UINTN{0}, 0, 2, 1, &fill},
      {"zero width", EfiBltBufferToVideo, 0, 0, 0, 1, back},
      {"no buffer", EfiBltBufferToVideo, 0, 0, 1, 1, nullptr},
      {"unknown operation", EfiGraphicsOutputBltOperationMax, 0, 0, 1, 1, back},
  };
  for (const Case& c : refused)
    EXPECT_EQ(gop->Blt(gop, c.buffer, c.operation, 0, 0, c.x, c.y, c.width, c.height, 0),
              EFI_INVALID_PARAMETER)
        << c.what;
  // Here the source rectangle leaves the screen, 1023 + 2 = 1025; the table above keeps its source
  // at (0, 0) and so can't cover this.
  EXPECT_EQ(gop->Blt(gop, back, EfiBltVideoToBltBuffer, 1023, 767, 0, 0, 2, 1, 0), EFI_INVALID_PARAMETER);
}

TEST(VgaDisplay, FrameBufferWrittenAsPngReadsBackTheSamePixels) {
  DisplayBoard board(false);
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = board.Gop();
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL fill = kBlue;
  // Blue fills columns 0 to 511 and one red pixel marks the last corner, so a shifted row, a lost
  // last line or swapped colour channels would show in the checks below.
  gop->Blt(gop, &fill, EfiBltVideoFill, 0, 0, 0, 0, 512, 768, 0);
  fill = kRed;
  gop->Blt(gop, &fill, EfiBltVideoFill, 0, 0, 1023, 767, 1, 1, 0);

  // The process id keeps test runs going on at the same time from sharing a file.
  auto path =
      (std::filesystem::temp_directory_path() / ("vga-" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(WriteFrameBufferPng(board.vga.Frame(), path));
  auto picture = ReadPng(path);
  // Deleted before the picture is checked, so a failed check leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1024u);
  EXPECT_EQ(picture->height, 768u);
  EXPECT_TRUE(Same(picture->At(0, 0), kBlue));
  EXPECT_TRUE(Same(picture->At(511, 767), kBlue));
  EXPECT_TRUE(Same(picture->At(512, 0), {0, 0, 0, 0}));
  EXPECT_TRUE(Same(picture->At(1023, 767), kRed));
}

TEST(GraphicsConsole, ModesFollowTheScreenAndTheGridKeepsWhatWasWritten) {
  DisplayBoard board;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = board.Text();
  ASSERT_NE(out, nullptr);
  UINTN columns = 0, rows = 0;
  ASSERT_EQ(out->QueryMode(out, 0, &columns, &rows), EFI_SUCCESS);
  EXPECT_EQ(columns, 80u);
  EXPECT_EQ(rows, 25u);
  EXPECT_EQ(out->QueryMode(out, 1, &columns, &rows), EFI_UNSUPPORTED);  // 80x50 does not fit 768 lines
  // The full-screen mode: 1024 / 8 = 128 columns and 768 / 16 = 48 rows. Mode 1 keeps its number
  // although it is unsupported, hence a MaxMode of 3.
  ASSERT_EQ(out->QueryMode(out, 2, &columns, &rows), EFI_SUCCESS);
  EXPECT_EQ(columns, 128u);
  EXPECT_EQ(rows, 48u);
  EXPECT_EQ(out->Mode->MaxMode, 3);

  ASSERT_EQ(out->OutputString(out, u"Boot Manager\r\nline two"), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorRow, 1);
  EXPECT_EQ(out->Mode->CursorColumn, 8);
  // The cursor goes from column 8 back to 6 without erasing, and X replaces the w of "two".
  ASSERT_EQ(out->OutputString(out, u"\b\bX"), EFI_SUCCESS);
  out->SetCursorPosition(out, 70, 24);
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  // Ten digits fill columns 70 to 79 of row 24. The rest needs a row 25, so the screen scrolls:
  // "line tXo" moves from row 1 to row 0 and the digits to row 23.
  out->OutputString(out, u"0123456789wrapped");
  EXPECT_EQ(out->SetCursorPosition(out, 80, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(out->SetAttribute(out, 0x80), EFI_UNSUPPORTED);

  const TextScreen& screen = board.console.Output()->Screen();
  // Writing past the last column of the last row wrapped and scrolled: everything moved up a row.
  EXPECT_EQ(screen.RowText(0), "line tXo");
  EXPECT_EQ(screen.RowText(23), std::string(70, ' ') + "0123456789");
  EXPECT_EQ(screen.RowText(24), "wrapped");
  EXPECT_EQ(screen.Cell(0, 24).attribute, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  // The transcript keeps the characters as they were sent, control characters included; cursor
  // moves, wrapping and scrolling leave no trace in it.
  EXPECT_EQ(Utf8(screen.Transcript()), "Boot Manager\r\nline two\b\bX0123456789wrapped");

  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  // Each of the 25 rows is empty but still ends in a newline.
  EXPECT_EQ(screen.Text(), std::string(25, '\n'));
  EXPECT_EQ(out->Mode->CursorRow, 0);
  ASSERT_EQ(out->SetMode(out, 2), EFI_SUCCESS);
  EXPECT_EQ(screen.Columns(), 128u);
  EXPECT_EQ(out->SetMode(out, 1), EFI_UNSUPPORTED);
}

TEST(GraphicsConsole, DrawsGlyphsInTheAttributeColoursAndWarnsOfUnknownGlyphs) {
  DisplayBoard board;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = board.Text();
  ASSERT_NE(out, nullptr);
  // Keeps a drawn cursor out of the pixels examined below.
  out->EnableCursor(out, false);
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_RED));
  ASSERT_EQ(out->OutputString(out, u"I"), EFI_SUCCESS);
  // Mode 0 is centred on 1024x768: 80x25 cells of 8x16 start at (192, 184).
  const FrameBuffer& fb = board.vga.Frame();
  EXPECT_TRUE(Same(fb.At(192, 184), {0x00, 0x00, 0x98, 0}));          // red background in the cell's corner
  EXPECT_TRUE(Same(fb.At(192 + 4, 184 + 2), {0xFF, 0xFF, 0xFF, 0}));  // the stem of the I
  EXPECT_TRUE(Same(fb.At(0, 0), {0, 0, 0, 0}));                       // outside the text area
  // This is a warning, not an error: the character still enters the grid at column 1, behind the
  // I, as the last check shows. TestString refuses the same character beforehand, yet accepts CR
  // and LF.
  EXPECT_EQ(out->OutputString(out, u"\x2554"), EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(out->TestString(out, u"\x2554"), EFI_UNSUPPORTED);
  EXPECT_EQ(out->TestString(out, u"plain\r\n"), EFI_SUCCESS);
  EXPECT_EQ(board.console.Output()->Screen().Cell(1, 0).ch, u'\x2554');
}

}  // namespace
}  // namespace emulator
