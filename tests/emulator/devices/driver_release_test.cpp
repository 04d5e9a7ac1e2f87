// The console and network drivers let go of what they opened: a
// DisconnectController leaves the controller as free as before its connect,
// and a driver taken away while it runs stops on its controllers first, so
// that a fresh driver connects them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/devices/reference_consoles.h"
#include "tests/emulator/devices/console_test_board.h"
#include "tests/emulator/devices/console_variable_stub.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/isa_io.h"
#include "uefi/protocols/serial_io.h"
#include "uefi/protocols/simple_network.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"
#include "uefi/runtime_services.h"

namespace emulator {
namespace {

using testing::console_variables;
using testing::GetConsoleVariable;

using testing::PathText;

constexpr char16_t kConIn[] = u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";
constexpr char16_t kConOut[] =
    u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),"
    u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()";

std::string GuidText(const EFI_GUID& g) {
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1]);
  return text;
}

// The reference board's LPC, VGA and LAN functions with every console and
// network driver, the console variables naming the keyboard, the display and
// the terminal, so the platform console drivers mark them and the splitter
// takes them.
struct ConsoleBoard {
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  EFI_RUNTIME_SERVICES runtime{};
  testing::ConsoleTestPci pci;
  std::unique_ptr<ReferenceConsoles> consoles;

  ConsoleBoard() {
    console_variables = {{u"ConIn", TextToDevicePath(kConIn).value()},
                         {u"ConOut", TextToDevicePath(kConOut).value()}};
    runtime.GetVariable = GetConsoleVariable;
    platform.SetRuntimeServices(&runtime);
    pci.Enumerate();
  }

  void InstallConsoles() {
    consoles = std::make_unique<ReferenceConsoles>();
    ASSERT_EQ(consoles->Install(), EFI_SUCCESS);
    ConnectFunctions();
  }
  void ConnectFunctions() {
    for (EFI_HANDLE function : Functions())
      ASSERT_EQ(bs->ConnectController(function, nullptr, nullptr, true), EFI_SUCCESS);
  }
  std::vector<EFI_HANDLE> Functions() const { return {pci.Lpc(), pci.Vga(), pci.Lan()}; }

  // Every open of every protocol on `handle`, as OpenProtocolInformation gives them.
  std::vector<std::pair<EFI_GUID, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY>> OpensOn(EFI_HANDLE handle) {
    std::vector<std::pair<EFI_GUID, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY>> opens;
    EFI_GUID** guids = nullptr;
    UINTN count = 0;
    if (EFI_ERROR(bs->ProtocolsPerHandle(handle, &guids, &count))) return opens;
    for (UINTN i = 0; i < count; ++i) {
      EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
      UINTN entry_count = 0;
      if (EFI_ERROR(bs->OpenProtocolInformation(handle, guids[i], &entries, &entry_count))) continue;
      for (UINTN e = 0; e < entry_count; ++e) opens.push_back({*guids[i], entries[e]});
      bs->FreePool(entries);
    }
    bs->FreePool(guids);
    return opens;
  }

  // The handles of devices (image handles left out), each named by its path,
  // or by its place among the handles without one (the splitter's).
  std::map<EFI_HANDLE, std::string> DeviceNames() {
    std::map<EFI_HANDLE, std::string> names;
    int unnamed = 0;
    for (EFI_HANDLE handle : platform.Handles().Handles()) {
      if (platform.Images().IsImage(handle)) continue;
      std::string path = PathText(handle);
      names[handle] = path.empty() ? "virtual #" + std::to_string(++unnamed) : path;
    }
    return names;
  }

  // What the handle database says of the devices: for every device, each
  // protocol it carries and each open of it, agents by driver name and
  // controllers by device name. Two boards that hold the same devices in the
  // same way give the same lines, whatever their handle values.
  std::vector<std::string> Shape() {
    auto names = DeviceNames();
    auto name_of = [&](EFI_HANDLE handle) {
      if (platform.Images().IsImage(handle)) return "driver " + platform.Images().ImageName(handle);
      auto it = names.find(handle);
      return it != names.end() ? it->second : std::string("<unknown handle>");
    };
    std::vector<std::string> lines;
    for (const auto& [handle, name] : names) {
      for (const EFI_GUID& guid : platform.Handles().Protocols(handle))
        lines.push_back(name + " has " + GuidText(guid));
      for (const auto& [guid, open] : OpensOn(handle))
        lines.push_back(name + " " + GuidText(guid) + " opened by " + name_of(open.AgentHandle) + " for " +
                        name_of(open.ControllerHandle) + " attributes " + std::to_string(open.Attributes) +
                        " count " + std::to_string(open.OpenCount));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // The opens on every handle whose agent is one of `images`.
  std::vector<std::string> OpensBy(const std::vector<EFI_HANDLE>& images) {
    std::vector<std::string> found;
    for (EFI_HANDLE handle : platform.Handles().Handles())
      for (const auto& [guid, open] : OpensOn(handle))
        if (std::find(images.begin(), images.end(), open.AgentHandle) != images.end())
          found.push_back(PathText(handle) + " " + GuidText(guid));
    return found;
  }

  std::vector<EFI_HANDLE> DriverImages() {
    ReferenceConsoles& c = *consoles;
    std::vector<EFI_HANDLE> images;
    for (EmulatedDriver* driver : std::initializer_list<EmulatedDriver*>{
             &c.Keyboard(), &c.Serial(), &c.SerialTerminal(), &c.Display(), &c.DisplayConsole(), &c.Nic(),
             &c.NetworkBoot(), &c.Splitter().ConIn(), &c.Splitter().ConOut(), &c.Splitter().StdErr()})
      images.push_back(driver->ImageHandle());
    return images;
  }
};

TEST(DriverRelease, DisconnectLeavesTheFunctionFreeAndAConnectBuildsTheSameAgain) {
  ConsoleBoard board;
  board.InstallConsoles();
  // The splitter holds the consoles and the network stack its children: the shape below covers them.
  ReferenceConsoles& c = *board.consoles;
  ASSERT_EQ(c.Splitter().ConIn().Devices(), std::vector<EFI_HANDLE>{c.Keyboard().Controller()});
  ASSERT_EQ(c.Splitter().ConOut().Devices().size(), 2u);
  ASSERT_NE(c.NetworkBoot().Ipv4Child(), nullptr);
  const auto connected = board.Shape();
  for (EFI_HANDLE function : board.Functions())
    EXPECT_EQ(board.bs->DisconnectController(function, nullptr, nullptr), EFI_SUCCESS);
  for (EFI_HANDLE function : board.Functions()) {
    SCOPED_TRACE(PathText(function));
    EXPECT_TRUE(board.platform.Handles().Children(function).empty());
    for (const auto& [guid, open] : board.OpensOn(function))
      EXPECT_EQ(open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER), 0u)
          << GuidText(guid) << " still opened by " << board.platform.Images().ImageName(open.AgentHandle);
  }
  EXPECT_TRUE(board.OpensBy(board.DriverImages()).empty());
  EXPECT_TRUE(board.platform.Handles().HandlesWith(EFI_SIMPLE_NETWORK_PROTOCOL_GUID).empty());
  EXPECT_TRUE(board.platform.Handles().HandlesWith(EFI_ISA_IO_PROTOCOL_GUID).empty());
  EXPECT_TRUE(board.platform.Handles().HandlesWith(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID).empty());
  EXPECT_TRUE(board.consoles->Splitter().ConOut().Devices().empty());

  board.ConnectFunctions();
  EXPECT_EQ(board.Shape(), connected);
}

TEST(DriverRelease, DriversTakenAwayStopFirstSoFreshOnesConnectTheSameAgain) {
  ConsoleBoard board;
  board.InstallConsoles();
  const auto connected = board.Shape();
  const auto images = board.DriverImages();
  board.consoles.reset();

  EXPECT_TRUE(board.OpensBy(images).empty());
  for (EFI_HANDLE function : board.Functions())
    EXPECT_TRUE(board.platform.Handles().Children(function).empty());
  // No interface of the drivers is left behind: their objects are gone.
  for (const EFI_GUID* guid : {&EFI_SIMPLE_NETWORK_PROTOCOL_GUID, &EFI_ISA_IO_PROTOCOL_GUID,
                               &EFI_SERIAL_IO_PROTOCOL_GUID, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                               &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID})
    EXPECT_TRUE(board.platform.Handles().HandlesWith(*guid).empty()) << GuidText(*guid);
  EFI_SYSTEM_TABLE* st = board.platform.SystemTable();
  EXPECT_EQ(st->ConIn, nullptr);
  EXPECT_EQ(st->ConOut, nullptr);
  EXPECT_EQ(st->StdErr, nullptr);

  board.InstallConsoles();
  EXPECT_EQ(board.Shape(), connected);
}

}  // namespace
}  // namespace emulator
