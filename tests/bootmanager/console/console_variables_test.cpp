/*
 * Exercises the stored console variables from single edits up to the full connect.
 * AddConsoleDevicePath and RemoveConsoleDevicePath change one instance of a variable,
 * ConnectConsoleDevices connects what a variable names and drops what fails, and
 * ConnectConsoleVariable goes on to the defaults when that is not enough. Each test builds its own
 * board, since connected devices and written variables stay with the board, and judges the result
 * by status, variable text and attributes.
 */
#include <gtest/gtest.h>

#include "bootmanager/console/console_variables.h"
#include "bootmanager/lib/pool_buffer.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

using bootmanager::AddConsoleDevicePath;
using bootmanager::ConnectConsoleDevices;
using bootmanager::ConnectConsoleVariable;
using bootmanager::RemoveConsoleDevicePath;

constexpr char16_t kPs2[] = u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";
constexpr char kPs2Text[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";
constexpr char16_t kStaleUsb[] = u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr char16_t kSerial[] = u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()";

TEST(ConsoleVariables, AddAppendsOnceAndRemoveRebuildsOrDeletes) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 0});
  std::vector<UINT8> a = PathBytes(kPs2), b = PathBytes(kSerial);
  auto* pa = emulator::path_bytes::View(a);
  auto* pb = emulator::path_bytes::View(b);

  // A missing variable is created with attributes 7; an existing one keeps its own.
  ASSERT_EQ(AddConsoleDevicePath(u"ConIn", pa), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleAttributes(u"ConIn"), bds_test::kNonVolatile);
  ASSERT_EQ(AddConsoleDevicePath(u"ConIn", pb), EFI_SUCCESS);
  // The write count is taken here because the text alone could not tell a skipped write from a
  // rewrite of the same value. A path already listed and a null path both have to succeed without
  // a write.
  size_t writes = board.VariableWrites().size();
  EXPECT_EQ(AddConsoleDevicePath(u"ConIn", pa), EFI_SUCCESS);
  EXPECT_EQ(AddConsoleDevicePath(u"ConIn", nullptr), EFI_SUCCESS);
  EXPECT_EQ(board.VariableWrites().size(), writes) << "nothing new, nothing written";
  EXPECT_EQ(board.ConsoleText(u"ConIn"), std::string(kPs2Text) + "|" + PathText(pb));

  // Starts from attributes other than the default 7, so that an add or a remove falling back to
  // the default would be noticed.
  board.SetConsole(u"ErrOut", kSerial, bds_test::kVolatile);
  ASSERT_EQ(AddConsoleDevicePath(u"ErrOut", pa), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleAttributes(u"ErrOut"), bds_test::kVolatile);
  ASSERT_EQ(RemoveConsoleDevicePath(u"ErrOut", pa), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleAttributes(u"ErrOut"), bds_test::kVolatile) << "a rewrite keeps the attributes read";

  ASSERT_EQ(RemoveConsoleDevicePath(u"ConIn", pa), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), PathText(pb));
  ASSERT_EQ(RemoveConsoleDevicePath(u"ConIn", pb), EFI_SUCCESS);
  EXPECT_FALSE(board.ConsoleText(u"ConIn")) << "the last instance gone deletes the variable";
  // With the variable gone there is nothing to search, so the same remove that has just succeeded
  // now reports EFI_NOT_FOUND.
  EXPECT_EQ(RemoveConsoleDevicePath(u"ConIn", pb), EFI_NOT_FOUND);
}

// Values the operating system may have written: none is read past its size,
// and none counts as naming a console.
struct MalformedCase {
  const char* what;
  std::vector<UINT8> value;
};

std::vector<MalformedCase> MalformedValues() {
  std::vector<UINT8> good = PathBytes(kPs2);
  std::vector<UINT8> cut(good.begin(), good.end() - 2);                  // ends inside the end node
  std::vector<UINT8> no_end(good.begin(), good.end() - 4);               // no end node at all
  std::vector<UINT8> long_node = good;
  // Byte 2 is the low byte of the node's 16-bit length. The first node is 12 bytes long and the
  // whole path 46, so 0xF0 claims 240 bytes and points far past the end.
  long_node[2] = 0xF0;                                                    // first node longer than the value
  std::vector<UINT8> short_node = good;
  // A node header takes 4 bytes, so a length of 2 would make a walk step into the middle of the
  // header it has just read.
  short_node[2] = 0x02;                                                   // a node below its header
  return {{"cut inside the end node", cut},
          {"no end node", no_end},
          {"node longer than the value", long_node},
          {"node shorter than its header", short_node},
          {"one odd byte", {0x7F}},
          {"only an end node", {0x7F, 0xFF, 0x04, 0x00}}};
}

TEST(ConsoleVariables, MalformedValueNamesNothingAndIsReplacedByWhatConnects) {
  for (const MalformedCase& c : MalformedValues()) {
    SCOPED_TRACE(c.what);
    ConsoleBoard board;
    board.SetConsoleBytes(u"ConIn", c.value);
    // A malformed value is EFI_DEVICE_ERROR, unlike a missing variable, which gives EFI_NOT_FOUND.
    EXPECT_EQ(ConnectConsoleDevices(u"ConIn"), EFI_DEVICE_ERROR);
    // The defaults take over: the keyboard at the default path connects.
    EXPECT_EQ(ConnectConsoleVariable(u"ConIn"), EFI_SUCCESS);
    EXPECT_EQ(board.ConsoleText(u"ConIn"), kPs2Text);
  }
}

TEST(ConsoleVariables, StaleUsbKeyboardIsDroppedAndTheDefaultIsNotAddedTwice) {
  ConsoleBoard board;
  board.SetConsole(u"ConIn", std::u16string(kStaleUsb) + u"|" + kPs2);
  // The error tells that one stored instance failed, not that no console came up: the keyboard
  // behind it is connected all the same.
  EXPECT_EQ(ConnectConsoleDevices(u"ConIn"), EFI_DEVICE_ERROR);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), kPs2Text);
  EXPECT_NE(board.Keyboard().Controller(), nullptr);

  // The first call has removed the stale instance, so it is stored again to give
  // ConnectConsoleVariable the same start.
  board.SetConsole(u"ConIn", std::u16string(kStaleUsb) + u"|" + kPs2);
  EXPECT_EQ(ConnectConsoleVariable(u"ConIn"), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), kPs2Text) << "the PS/2 default was there already";
}

TEST(ConsoleVariables, MissingConInTriesBothDefaults) {
  {
    ConsoleBoard board;
    EXPECT_EQ(ConnectConsoleVariable(u"ConIn"), EFI_SUCCESS);
    EXPECT_EQ(board.ConsoleText(u"ConIn"), kPs2Text);
    EXPECT_EQ(board.ConsoleAttributes(u"ConIn"), bds_test::kNonVolatile);
  }
  {
    // No keyboard at all: each default is added and removed again.
    ConsoleBoard board({.lpc = LpcDevices::None});
    EXPECT_EQ(ConnectConsoleVariable(u"ConIn"), EFI_NOT_FOUND);
    EXPECT_FALSE(board.ConsoleText(u"ConIn"));
  }
}

TEST(ConsoleVariables, ErrOutNamingNothingThatConnectsWritesNothing) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 0});
  EXPECT_EQ(ConnectConsoleVariable(u"ErrOut"), EFI_NOT_FOUND);
  // "ErrOut" has no default to try, so unlike "ConIn" not even a passing add and remove may appear
  // among the writes.
  EXPECT_TRUE(board.VariableWrites().empty());
  EXPECT_EQ(ConnectConsoleVariable(u"Console"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConnectConsoleDevices(u"ConIn"), EFI_NOT_FOUND);
}

TEST(ConsoleVariables, EveryPoolBufferIsReleasedWhateverAllocationFails) {
  // n = 0 fails nothing; each other n fails the n-th allocation of the connect.
  for (UINT64 n = 0; n < 100; ++n) {
    SCOPED_TRACE(n);
    // A new board for each n keeps the connect starting from the same state, so that n counts
    // through the same run of allocations.
    ConsoleBoard board;
    board.SetConsole(u"ConIn", std::u16string(kStaleUsb) + u"|" + kPs2);
    board.EnumeratePci();
    emulator::MemoryServices& memory = board.Bds().Core().Memory();
    // Marked after the enumeration, so that what the PCI handles hold for good is not reported as
    // a leak.
    UINT64 mark = memory.NextSequence();
    if (n > 0) memory.FailNthAllocation(n);
    // The statuses are ignored because a failed allocation may rightly make any of these calls
    // fail; only leaks and faults count.
    ConnectConsoleVariable(u"ConIn");
    ConnectConsoleVariable(u"ConOut");
    bootmanager::CollectAllConsoles();
    memory.StopFailingAllocations();
    EXPECT_EQ(memory.LeakReport(mark), "");
    EXPECT_TRUE(board.Bds().Core().Faults().Entries().empty());
  }
}

}  // namespace
}  // namespace console_test
