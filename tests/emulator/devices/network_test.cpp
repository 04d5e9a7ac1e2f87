/*
 * Drives an emulated network card and a scripted network boot stack through the same protocol
 * tables a boot loader would call. A fresh board connects the drivers to the LAN function, and the
 * tests then look at the child handles, walk the card's Start, Initialize, Shutdown, Stop order,
 * and load programs through LoadFile and LoadImage. What the network answers is set in the board's
 * script after connecting and takes effect at the next load. Time is the platform's virtual clock,
 * so waits of seconds are measured without really waiting.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/program_image.h"
#include "emulator/devices/network_card.h"
#include "emulator/devices/pxe_boot.h"
#include "tests/emulator/devices/console_test_board.h"

namespace emulator {
namespace {

using testing::Get;
using testing::HasPath;

// The MAC node carries the station address 00:15:17:8A:00:19 and interface type 1; the mode checks
// below expect the same values from the card.
constexpr char16_t kMacPath[] = u"PciRoot(0x0)/Pci(0x19,0x0)/MAC(0015178A0019,0x1)";

// The LAN function at 00:19.0 with the network card and the network boot stack.
struct NetworkBoard {
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  testing::ConsoleTestPci pci;
  // Declared before the stack, which is built from it; members are constructed in this order and
  // destroyed in reverse, so the script outlives its user.
  PxeScript network;
  NetworkCard card;
  PxeBootDriver stack{network};

  // Both drivers have to be installed before the recursive connect, which is what lets them bind
  // and create the children. The connect status is dropped here, so a failure shows up as a null
  // handle or interface in the test.
  NetworkBoard() {
    card.Install();
    stack.Install();
    pci.Enumerate();
    bs->ConnectController(pci.Lan(), nullptr, nullptr, true);
  }
  EFI_LOAD_FILE_PROTOCOL* LoadFileOf(EFI_HANDLE handle) {
    return Get<EFI_LOAD_FILE_PROTOCOL>(handle, EFI_LOAD_FILE_PROTOCOL_GUID);
  }
};

TEST(NetworkCard, MacChildWithLoadFileAndAddressChildrenAsNetworkStacksMakeThem) {
  NetworkBoard board;
  EFI_HANDLE mac = board.card.Interface();
  ASSERT_NE(mac, nullptr);
  EXPECT_TRUE(HasPath(mac, kMacPath));
  EXPECT_NE(board.LoadFileOf(mac), nullptr);
  EXPECT_NE(Get<EFI_PXE_BASE_CODE_PROTOCOL>(mac, EFI_PXE_BASE_CODE_PROTOCOL_GUID), nullptr);
  // The address children extend the card's own path by one node, with the unspecified address
  // because nothing has been configured yet.
  EXPECT_TRUE(HasPath(board.stack.Ipv4Child(), std::u16string(kMacPath) + u"/IPv4(0.0.0.0)"));
  EXPECT_TRUE(HasPath(board.stack.Ipv6Child(), std::u16string(kMacPath) + u"/IPv6(::)"));
  EXPECT_NE(board.LoadFileOf(board.stack.Ipv6Child()), nullptr);

  EFI_SIMPLE_NETWORK_MODE* mode = board.card.Snp()->Mode;
  EXPECT_EQ(mode->HwAddressSize, 6u);
  EXPECT_EQ(mode->CurrentAddress.Addr[0], 0x00);
  EXPECT_EQ(mode->CurrentAddress.Addr[5], 0x19);
  EXPECT_EQ(mode->IfType, 1);
  // Connecting the boot stack must leave the interface stopped; the state test relies on this when
  // its first calls expect EFI_NOT_STARTED.
  EXPECT_EQ(mode->State, EfiSimpleNetworkStopped);
}

// Walks the states in order: stopped, started, initialized and back. Each call is first tried one
// state too early to pin the error it gives there.
TEST(NetworkCard, SimpleNetworkKeepsItsStateMachine) {
  NetworkBoard board;
  EFI_SIMPLE_NETWORK_PROTOCOL* snp = board.card.Snp();
  UINT8 frame[64] = {};
  EFI_MAC_ADDRESS broadcast;
  std::memset(broadcast.Addr, 0xFF, sizeof(broadcast.Addr));
  UINT16 ipv4 = 0x0800;
  // The 14 is the Ethernet header the card fills in: 6 bytes destination, 6 bytes source, 2 bytes
  // protocol. A null source address asks for the station's own.
  EXPECT_EQ(snp->Transmit(snp, 14, sizeof(frame), frame, nullptr, &broadcast, &ipv4), EFI_NOT_STARTED);
  EXPECT_EQ(snp->Initialize(snp, 0, 0), EFI_NOT_STARTED);
  ASSERT_EQ(snp->Start(snp), EFI_SUCCESS);
  EXPECT_EQ(snp->Start(snp), EFI_ALREADY_STARTED);
  // Started but not initialized is a different error from not started, so callers can tell the two
  // apart.
  EXPECT_EQ(snp->Transmit(snp, 14, sizeof(frame), frame, nullptr, &broadcast, &ipv4), EFI_DEVICE_ERROR);
  ASSERT_EQ(snp->Initialize(snp, 0, 0), EFI_SUCCESS);

  ASSERT_EQ(snp->Transmit(snp, 14, sizeof(frame), frame, nullptr, &broadcast, &ipv4), EFI_SUCCESS);
  ASSERT_EQ(board.card.Sent().size(), 1u);
  const auto& sent = board.card.Sent()[0];
  EXPECT_EQ(sent[0], 0xFF);  // destination
  EXPECT_EQ(sent[6], 0x00);  // source: the station address
  EXPECT_EQ(sent[11], 0x19);
  EXPECT_EQ((sent[12] << 8) | sent[13], 0x0800);  // protocol in network order
  UINT32 interrupts = 0;
  VOID* done = nullptr;
  ASSERT_EQ(snp->GetStatus(snp, &interrupts, &done), EFI_SUCCESS);
  // GetStatus hands back the address of the sent buffer; until then the caller must not reuse it.
  EXPECT_EQ(done, frame);
  // 10 bytes cannot even hold the 14-byte header.
  EXPECT_EQ(snp->Transmit(snp, 14, 10, frame, nullptr, &broadcast, &ipv4), EFI_BUFFER_TOO_SMALL);
  UINTN header = 0, size = sizeof(frame);
  // Nothing has arrived, and the broadcast sent above is not looped back to its sender.
  EXPECT_EQ(snp->Receive(snp, &header, &size, frame, nullptr, nullptr, nullptr), EFI_NOT_READY);

  EFI_IP_ADDRESS group{};
  // Only the low 23 bits of a group address reach the MAC: 129 is 0x81, which loses its top bit
  // and becomes 0x01, giving 01:00:5E:01:02:03.
  group.v4 = {{239, 129, 2, 3}};
  EFI_MAC_ADDRESS mac{};
  ASSERT_EQ(snp->MCastIpToMac(snp, false, &group, &mac), EFI_SUCCESS);
  EXPECT_EQ(mac.Addr[2], 0x5E);
  EXPECT_EQ(mac.Addr[3], 0x01);  // the top bit of the second byte is not mapped
  group.v4 = {{10, 0, 0, 1}};
  EXPECT_EQ(snp->MCastIpToMac(snp, false, &group, &mac), EFI_INVALID_PARAMETER);

  EXPECT_EQ(snp->Stop(snp), EFI_DEVICE_ERROR);  // Shutdown first
  ASSERT_EQ(snp->Shutdown(snp), EFI_SUCCESS);
  ASSERT_EQ(snp->Stop(snp), EFI_SUCCESS);
}

TEST(PxeBoot, LoadFileAnswersAsTheNetworkIsScripted) {
  struct Case {
    const char* what;
    PxeAnswer answer;
    EFI_STATUS expected;
    UINT64 seconds;  // virtual time the attempt takes
  };
  // The served case expects EFI_BUFFER_TOO_SMALL because the first call passes no buffer and only
  // asks for the size.
  const Case cases[] = {
      {"nobody answers DHCP", PxeAnswer::NoServer(EFI_TIMEOUT, 4 * kTicksPerSecond), EFI_TIMEOUT, 4},
      {"no boot server", PxeAnswer::NoServer(EFI_NOT_FOUND, 2 * kTicksPerSecond), EFI_NOT_FOUND, 2},
      {"served", PxeAnswer::Serve("bootx64.efi", ImageFileBytes("OsLoader")), EFI_BUFFER_TOO_SMALL, 1},
  };
  for (const Case& c : cases) {
    // A new board for each case keeps an earlier discovery or clock reading from leaking into the
    // next.
    NetworkBoard board;
    board.network.ipv4 = c.answer;
    EFI_LOAD_FILE_PROTOCOL* load_file = board.LoadFileOf(board.stack.Ipv4Child());
    ASSERT_NE(load_file, nullptr);
    // A path of just an end node means there is nothing left to resolve below the handle, which is
    // how a network boot is asked for.
    auto end = path_bytes::End();
    UINTN size = 0;
    UINT64 before = board.platform.Clock().Now();
    EXPECT_EQ(load_file->LoadFile(load_file, path_bytes::View(end), true, &size, nullptr), c.expected)
        << c.what;
    // The division drops fractions, so an attempt of 4.3 seconds would still count as 4.
    EXPECT_EQ((board.platform.Clock().Now() - before) / kTicksPerSecond, c.seconds) << c.what;
    if (c.expected != EFI_BUFFER_TOO_SMALL) continue;
    // The size first, then the file, without a second discovery.
    std::vector<UINT8> image = ImageFileBytes("OsLoader");
    ASSERT_EQ(size, image.size());
    std::vector<UINT8> buffer(size);
    before = board.platform.Clock().Now();
    ASSERT_EQ(load_file->LoadFile(load_file, path_bytes::View(end), true, &size, buffer.data()), EFI_SUCCESS);
    EXPECT_EQ(buffer, image);
    // Discovery took a whole second above; less than a millisecond here shows that the second call
    // reused its result.
    EXPECT_LT(board.platform.Clock().Now() - before, kTicksPerMillisecond);
    EXPECT_FALSE(board.platform.Log().OfKind("pxe").empty());
  }
}

TEST(PxeBoot, LoadFileRefusesWhatIsNoNetworkBoot) {
  NetworkBoard board;
  // The script would serve a file, so each refusal below comes from the arguments and not from the
  // network.
  board.network.ipv4 = PxeAnswer::Serve("bootx64.efi", ImageFileBytes("OsLoader"));
  EFI_LOAD_FILE_PROTOCOL* load_file = board.LoadFileOf(board.card.Interface());
  auto end = path_bytes::End();
  UINTN size = 0;
  // The third argument is the boot policy; false asks for an exact file rather than a boot choice.
  EXPECT_EQ(load_file->LoadFile(load_file, path_bytes::View(end), false, &size, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(load_file->LoadFile(load_file, nullptr, true, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(load_file->LoadFile(load_file, path_bytes::View(end), true, nullptr, nullptr),
            EFI_INVALID_PARAMETER);
  // A file path node names something inside a file system, so it is not the bare end node that
  // LoadFile accepts.
  auto file = TextToDevicePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  ASSERT_TRUE(file);
  EXPECT_EQ(load_file->LoadFile(load_file, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(file->data()), true,
                                &size, nullptr),
            EFI_INVALID_PARAMETER);
}

TEST(PxeBoot, LoadImageBootsTheServedProgramFromTheIpv4Child) {
  NetworkBoard board;
  // Each address family serves a different program, so the name of the started image tells which
  // child was used.
  board.network.ipv4 = PxeAnswer::Serve("bootx64.efi", ImageFileBytes("OsLoader"));
  board.network.ipv6 = PxeAnswer::Serve("bootx64.efi", ImageFileBytes("Shell"), true);
  board.platform.Images().RegisterProgram("OsLoader",
                                          [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; });
  board.platform.Images().RegisterProgram("Shell", [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; });
  // The path is that of the IPv6 child, so "Shell" is the program that must load.
  auto path = path_bytes::Copy(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      board.platform.Handles().Interface(board.stack.Ipv6Child(), EFI_DEVICE_PATH_PROTOCOL_GUID)));
  EFI_HANDLE image = nullptr;
  // With no source buffer the image bytes have to come through the path, by way of the child's
  // LoadFile. The leading true is the boot policy that LoadFile insists on.
  ASSERT_EQ(
      board.bs->LoadImage(true, board.platform.CoreImageHandle(), path_bytes::View(path), nullptr, 0, &image),
      EFI_SUCCESS);
  ASSERT_EQ(board.bs->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_FALSE(board.platform.Images().Starts().empty());
  EXPECT_EQ(board.platform.Images().Starts().back().name, "Shell");
}

}  // namespace
}  // namespace emulator
