/*
 * Checks how the emulated boot services create, look up, open, watch and remove handles and the
 * protocols on them. Tests install addresses of local data as interfaces, call the service table
 * as a driver would, and compare status codes and outputs, partly with what the platform's handle
 * database reports directly. The device path tests extend the same fixture with a small tree of
 * paths. Notifications about new handles reach their test through variables shared with a notify
 * function.
 */
#include "emulator/core/handle_database.h"

#include <gtest/gtest.h>

#include "core_test_support.h"
#include "emulator/core/emulated_driver.h"

namespace emulator {
namespace {

using testing::AsPath;
using testing::kBusProtocol;
using testing::kDeviceProtocol;
using testing::kOtherProtocol;
using testing::PathOf;
using testing::PciNode;
using testing::RootNode;

class HandleDatabaseTest : public ::testing::Test {
 protected:
  // A null handle makes the service create a new one and store it in the local parameter, so
  // callers need the return value. Passing an existing handle adds the protocol to it.
  EFI_HANDLE Install(const EFI_GUID& guid, VOID* interface, EFI_HANDLE handle = nullptr) {
    EXPECT_EQ(bs->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, interface), EFI_SUCCESS);
    return handle;
  }

  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  int a = 0, b = 0;
};

TEST_F(HandleDatabaseTest, HandlesComeInCreationOrderAndDieWithTheirLastProtocol) {
  EFI_HANDLE first = Install(kBusProtocol, &a);
  EFI_HANDLE second = Install(kBusProtocol, &b);
  // A second protocol on first must neither create another handle nor change the order of the two.
  Install(kDeviceProtocol, &a, first);
  EFI_HANDLE buffer[8];
  UINTN size = sizeof(buffer);
  ASSERT_EQ(bs->LocateHandle(ByProtocol, &kBusProtocol, nullptr, &size, buffer), EFI_SUCCESS);
  ASSERT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(buffer[0], first);
  EXPECT_EQ(buffer[1], second);

  // Installing the same protocol twice on one handle is refused.
  EFI_HANDLE again = first;
  EXPECT_EQ(bs->InstallProtocolInterface(&again, &kBusProtocol, EFI_NATIVE_INTERFACE, &b),
            EFI_INVALID_PARAMETER);

  EXPECT_EQ(bs->UninstallProtocolInterface(second, &kBusProtocol, &a), EFI_NOT_FOUND);  // wrong interface
  EXPECT_EQ(bs->UninstallProtocolInterface(second, &kBusProtocol, &b), EFI_SUCCESS);
  VOID* interface = nullptr;
  EXPECT_EQ(bs->HandleProtocol(second, &kBusProtocol, &interface), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(platform.Handles().IsValid(second));
}

TEST_F(HandleDatabaseTest, ForeignAndStaleHandlesAreRejectedNotFollowed) {
  int not_a_handle = 0;
  EFI_HANDLE stale = Install(kBusProtocol, &a);
  bs->UninstallProtocolInterface(stale, &kBusProtocol, &a);
  // The three values are the address of an integer, a handle whose last protocol is gone, and
  // null. Each service has to check the value against the handles it knows before using it as a
  // pointer.
  for (EFI_HANDLE bad : {static_cast<EFI_HANDLE>(&not_a_handle), stale, static_cast<EFI_HANDLE>(nullptr)}) {
    VOID* interface = nullptr;
    EXPECT_EQ(bs->HandleProtocol(bad, &kBusProtocol, &interface), EFI_INVALID_PARAMETER);
    EXPECT_EQ(bs->OpenProtocol(bad, &kBusProtocol, &interface, platform.CoreImageHandle(), nullptr,
                               EFI_OPEN_PROTOCOL_GET_PROTOCOL),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(bs->ConnectController(bad, nullptr, nullptr, true), EFI_INVALID_PARAMETER);
    EXPECT_EQ(bs->DisconnectController(bad, nullptr, nullptr), EFI_INVALID_PARAMETER);
    EFI_GUID** guids = nullptr;
    UINTN count = 0;
    EXPECT_EQ(bs->ProtocolsPerHandle(bad, &guids, &count), EFI_INVALID_PARAMETER);
  }
}

TEST_F(HandleDatabaseTest, LocateHandleReportsTheSizeItNeeds) {
  Install(kBusProtocol, &a);
  Install(kBusProtocol, &b);
  UINTN size = sizeof(EFI_HANDLE);
  EFI_HANDLE one[1];
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &kBusProtocol, nullptr, &size, one), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  // Having no match takes precedence over having no room: a size of zero gives EFI_NOT_FOUND here,
  // not EFI_BUFFER_TOO_SMALL.
  size = 0;
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &kOtherProtocol, nullptr, &size, nullptr), EFI_NOT_FOUND);

  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &buffer), EFI_SUCCESS);
  EXPECT_EQ(count, platform.Handles().Handles().size());
  // The buffer comes from the emulated pool and belongs to the caller, who frees it.
  EXPECT_TRUE(platform.Memory().IsLivePool(buffer));
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);
}

struct OpenCase {
  const char* what;
  UINT32 first;  // opened by agent A
  bool same_agent;
  UINT32 second;  // then by A again or by B
  EFI_STATUS expected;
};

constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;

// A repeated driver open by the same agent gives EFI_ALREADY_STARTED, one by another agent
// EFI_ACCESS_DENIED. An exclusive open keeps out another agent's driver or exclusive open, but a
// plain get does not block a driver, and a test passes even an exclusive holder. In the second
// row, B is refused because A still has the protocol open by driver.
const OpenCase kOpenCases[] = {
    {"the same driver again", kByDriver, true, kByDriver, EFI_ALREADY_STARTED},
    {"a second driver", kByDriver, false, kByDriver, EFI_ACCESS_DENIED},
    {"a driver after an exclusive driver", kByDriver | kExclusive, false, kByDriver, EFI_ACCESS_DENIED},
    {"the exclusive driver again", kByDriver | kExclusive, true, kByDriver | kExclusive, EFI_ALREADY_STARTED},
    {"exclusive after exclusive", kExclusive, false, kExclusive, EFI_ACCESS_DENIED},
    {"a driver after a plain get", EFI_OPEN_PROTOCOL_GET_PROTOCOL, false, kByDriver, EFI_SUCCESS},
    {"exclusive over a driver that cannot be disconnected", kByDriver, false, kByDriver | kExclusive,
     EFI_ACCESS_DENIED},
    {"a test after an exclusive driver", kByDriver | kExclusive, false, EFI_OPEN_PROTOCOL_TEST_PROTOCOL,
     EFI_SUCCESS},
};

TEST_F(HandleDatabaseTest, OpenProtocolFollowsTheAttributeRules) {
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.what);
    EFI_HANDLE handle = Install(kBusProtocol, &a);
    // Agents without a driver binding: nothing can make them let go.
    EFI_HANDLE agent_a = platform.Images().CreateBuiltinImage("A");
    // An exclusive driver open would first try to disconnect the current driver. B asking for
    // kByDriver | kExclusive while A holds kByDriver is still denied, because A cannot be stopped.
    EFI_HANDLE agent_b = platform.Images().CreateBuiltinImage("B");
    VOID* interface = nullptr;
    ASSERT_EQ(bs->OpenProtocol(handle, &kBusProtocol, &interface, agent_a, handle, c.first), EFI_SUCCESS);
    EXPECT_EQ(bs->OpenProtocol(handle, &kBusProtocol, &interface, c.same_agent ? agent_a : agent_b, handle,
                               c.second),
              c.expected);
  }
}

TEST_F(HandleDatabaseTest, OpenProtocolRejectsBadArguments) {
  EFI_HANDLE handle = Install(kBusProtocol, &a);
  EFI_HANDLE agent = platform.Images().CreateBuiltinImage("A");
  // Starts non-null so that the later check for null shows that a failed open cleared it.
  VOID* interface = &b;
  EXPECT_EQ(bs->OpenProtocol(handle, &kBusProtocol, &interface, agent, handle, kByDriver | 0x1),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->OpenProtocol(handle, &kBusProtocol, &interface, agent, handle,
                             EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
            EFI_INVALID_PARAMETER);  // a handle is not its own child
  // A driver open must have somewhere to put the interface. A test open returns none, so the last
  // call below gets past its null pointer and fails because the protocol is absent.
  EXPECT_EQ(bs->OpenProtocol(handle, &kBusProtocol, nullptr, agent, handle, kByDriver),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->OpenProtocol(handle, &kBusProtocol, &interface, nullptr, handle, kByDriver),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      bs->OpenProtocol(handle, &kOtherProtocol, &interface, agent, handle, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
      EFI_UNSUPPORTED);
  EXPECT_EQ(interface, nullptr);
  EXPECT_EQ(
      bs->OpenProtocol(handle, &kOtherProtocol, nullptr, agent, handle, EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
      EFI_UNSUPPORTED);
}

// Opens with the same agent, controller and attributes share one entry and raise its count. The
// two gets therefore become one entry with OpenCount 2, the child open becomes a second entry, and
// the test open leaves none: four calls, two entries.
TEST_F(HandleDatabaseTest, OpenInformationCountsRepeatedOpensAndCloseRemovesThem) {
  EFI_HANDLE handle = Install(kBusProtocol, &a);
  EFI_HANDLE child = Install(kDeviceProtocol, &b);
  EFI_HANDLE agent = platform.Images().CreateBuiltinImage("A");
  VOID* interface = nullptr;
  bs->OpenProtocol(handle, &kBusProtocol, &interface, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  bs->OpenProtocol(handle, &kBusProtocol, &interface, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  bs->OpenProtocol(handle, &kBusProtocol, &interface, agent, child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  bs->OpenProtocol(handle, &kBusProtocol, nullptr, agent, nullptr,
                   EFI_OPEN_PROTOCOL_TEST_PROTOCOL);  // not recorded

  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs->OpenProtocolInformation(handle, &kBusProtocol, &entries, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(entries[0].Attributes, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  EXPECT_EQ(entries[0].OpenCount, 2u);
  EXPECT_EQ(entries[1].ControllerHandle, child);
  EXPECT_EQ(entries[1].Attributes, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  EXPECT_EQ(bs->FreePool(entries), EFI_SUCCESS);
  EXPECT_EQ(platform.Handles().Children(handle), std::vector<EFI_HANDLE>{child});

  // One close removes the whole entry for this agent and controller, even though its count was 2,
  // so the second close finds nothing. The entry for child has another controller and stays.
  EXPECT_EQ(bs->CloseProtocol(handle, &kBusProtocol, agent, nullptr), EFI_SUCCESS);
  EXPECT_EQ(bs->CloseProtocol(handle, &kBusProtocol, agent, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(platform.Handles().OpenInformation(handle, kBusProtocol).size(), 1u);
}

TEST_F(HandleDatabaseTest, ProtocolsPerHandleListsInstallationOrder) {
  EFI_HANDLE handle = Install(kDeviceProtocol, &a);
  Install(kBusProtocol, &b, handle);
  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs->ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_TRUE(*guids[0] == kDeviceProtocol);
  EXPECT_TRUE(*guids[1] == kBusProtocol);
  bs->FreePool(guids);
}

int notifications = 0;
std::vector<EFI_HANDLE> notified_handles;
// Written by RegisterProtocolNotify and read by CollectNewHandles, which gets no context; it must
// be set before the first install that signals the event.
VOID* registration = nullptr;

VOID EFIAPI CollectNewHandles(EFI_EVENT, VOID*) {
  ++notifications;
  // Drain: each new handle is returned once.
  for (;;) {
    EFI_HANDLE handle;
    // Set again on each pass because LocateHandle writes the size back. The room is for one
    // handle, so the loop takes them one at a time until the call stops succeeding.
    UINTN size = sizeof(handle);
    if (Platform::Current().BootServices()->LocateHandle(ByRegisterNotify, nullptr, registration, &size,
                                                         &handle) != EFI_SUCCESS)
      break;
    notified_handles.push_back(handle);
  }
}

TEST_F(HandleDatabaseTest, ProtocolNotifyReturnsEachNewHandleOnce) {
  EFI_HANDLE before = Install(kBusProtocol, &a);  // installed before the registration: never reported
  EFI_EVENT event;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CollectNewHandles, nullptr, &event),
            EFI_SUCCESS);
  ASSERT_EQ(bs->RegisterProtocolNotify(&kBusProtocol, event, &registration), EFI_SUCCESS);

  EFI_HANDLE first = Install(kBusProtocol, &a);
  EXPECT_EQ(notifications, 1);  // ran before InstallProtocolInterface returned, at TPL_APPLICATION
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  EFI_HANDLE second = Install(kBusProtocol, &b);
  // Both installs signal the same pending event, so one notification follows when the level drops.
  // Its loop picks up both handles: the count goes from 1 to 2 while the list grows from one
  // handle to three.
  EFI_HANDLE third = Install(kBusProtocol, &b);
  EXPECT_EQ(notifications, 1);  // held until the TPL drops
  bs->RestoreTPL(old);
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(notified_handles, (std::vector<EFI_HANDLE>{first, second, third}));

  // Reinstalling counts as a new appearance, so even the handle from before the registration is
  // now reported.
  EXPECT_EQ(bs->ReinstallProtocolInterface(before, &kBusProtocol, &a, &b), EFI_SUCCESS);
  EXPECT_EQ(notified_handles.back(), before);

  // LocateProtocol with the registration: one new interface per call.
  Install(kBusProtocol, &a);  // drained by the notify function already
  VOID* interface = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&kBusProtocol, registration, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(bs->LocateProtocol(&kBusProtocol, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &b);  // the first handle's interface, now reinstalled

  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  UINTN size = sizeof(EFI_HANDLE);
  EFI_HANDLE handle;
  EXPECT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, registration, &size, &handle), EFI_INVALID_PARAMETER);
}

// The arguments are GUID and interface pairs ended by a null pointer; without it the call would
// read on past the last pair. Install and uninstall are both all or nothing: when a pair fails,
// the pairs handled before it are put back as they were.
TEST_F(HandleDatabaseTest, InstallMultipleTakesTheVarargsAndRollsBackOnFailure) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &kBusProtocol, &a, &kDeviceProtocol, &b, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(platform.Handles().Interface(handle, kDeviceProtocol), &b);

  // The second pair is already there: the first is taken off again.
  EFI_HANDLE same = handle;
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&same, &kOtherProtocol, &a, &kBusProtocol, &b, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform.Handles().Interface(handle, kOtherProtocol), nullptr);

  // A new handle may not repeat the device path of an existing one.
  auto path = PathOf({RootNode(), PciNode(1, 0)});
  // Equal bytes at another address, so the duplicate can be found only by comparing the contents
  // of the paths.
  auto copy = path;
  EFI_HANDLE with_path = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&with_path, &EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(path),
                                                  nullptr),
            EFI_SUCCESS);
  EFI_HANDLE duplicate = nullptr;
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&duplicate, &kOtherProtocol, &a,
                                                  &EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(copy), nullptr),
            EFI_ALREADY_STARTED);
  // The failure must leave no trace: the caller's variable stays null and no handle carries
  // kOtherProtocol, although that pair comes before the device path.
  EXPECT_EQ(duplicate, nullptr);
  EXPECT_TRUE(platform.Handles().HandlesWith(kOtherProtocol).empty());

  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, &kBusProtocol, &a, &kDeviceProtocol, &a, nullptr),
            EFI_INVALID_PARAMETER);  // the second interface is wrong: the first comes back
  EXPECT_EQ(platform.Handles().Interface(handle, kBusProtocol), &a);
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, &kBusProtocol, &a, &kDeviceProtocol, &b, nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(platform.Handles().IsValid(handle));
}

// Sets up three handles whose paths extend each other: a root, a bridge below it and a disk below
// the bridge. The path bytes are members because the installed interfaces point into them, so they
// must live as long as the handles are in use.
class LocateDevicePathTest : public HandleDatabaseTest {
 protected:
  void SetUp() override {
    root_ = Install(kBusProtocol, &a);
    Install(EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(root_path_), root_);
    bridge_ = Install(kBusProtocol, &a);
    Install(EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(bridge_path_), bridge_);
    // The longest path, but without the protocol searched for.
    EFI_HANDLE disk = Install(kOtherProtocol, &a);
    Install(EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(disk_path_), disk);
  }
  path_bytes::Bytes root_path_ = PathOf({RootNode()});
  path_bytes::Bytes bridge_path_ = PathOf({RootNode(), PciNode(1, 0)});
  path_bytes::Bytes disk_path_ = PathOf({RootNode(), PciNode(1, 0), PciNode(0, 0)});
  EFI_HANDLE root_ = nullptr;
  EFI_HANDLE bridge_ = nullptr;
};

TEST_F(LocateDevicePathTest, FindsTheLongestPrefixAndAdvancesThePath) {
  struct Case {
    const char* what;
    path_bytes::Bytes query;
    EFI_HANDLE expected;
    UINTN consumed;  // bytes of the query before the remaining path
  };
  const UINTN root = RootNode().size(), pci = PciNode(0, 0).size();
  Case cases[] = {
      {"deeper than any handle", PathOf({RootNode(), PciNode(1, 0), PciNode(0, 0), PciNode(3, 3)}), bridge_,
       root + pci},
      {"exactly a handle's path", PathOf({RootNode(), PciNode(1, 0)}), bridge_, root + pci},
      {"a sibling of the bridge", PathOf({RootNode(), PciNode(2, 0)}), root_, root},
  };
  // On success the service moves path to the first node that the found handle does not cover. For
  // the first query the disk's path matches three nodes, but the disk lacks kBusProtocol, so the
  // bridge wins with two and path is left at PciNode(0, 0), root + pci bytes in.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EFI_DEVICE_PATH_PROTOCOL* path = AsPath(c.query);
    EFI_HANDLE device = nullptr;
    ASSERT_EQ(bs->LocateDevicePath(&kBusProtocol, &path, &device), EFI_SUCCESS);
    EXPECT_EQ(device, c.expected);
    EXPECT_EQ(reinterpret_cast<UINT8*>(path) - c.query.data(), static_cast<ptrdiff_t>(c.consumed));
  }
  auto elsewhere = PathOf({RootNode(7)});
  EFI_DEVICE_PATH_PROTOCOL* path = AsPath(elsewhere);
  EFI_HANDLE device = nullptr;
  EXPECT_EQ(bs->LocateDevicePath(&kBusProtocol, &path, &device), EFI_NOT_FOUND);
  // Without a match the caller's path pointer must stay where it was.
  EXPECT_EQ(path, AsPath(elsewhere));
}

TEST_F(LocateDevicePathTest, StopsAtMalformedNodesWithoutReadingPastThem) {
  // Second node claims 2 bytes (shorter than a header); the third claims far
  // more than the buffer holds. Neither may be followed.
  auto query = PathOf({RootNode(), PciNode(1, 0)});
  // A path closes with a 4-byte end node, so root_path_.size() - 4 is the offset of the second
  // node, and 2 more is the low byte of its 16-bit length. A length of 2 is less than the 4-byte
  // header, so matching stops and the root is the longest prefix left.
  query[root_path_.size() - 4 + 2] = 2;
  EFI_DEVICE_PATH_PROTOCOL* path = AsPath(query);
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(bs->LocateDevicePath(&kBusProtocol, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, root_);

  auto huge = PathOf({RootNode(), PciNode(1, 0)});
  // Both length bytes set give 0xFFFF, or 65,535 bytes, far beyond the end of this buffer. The
  // node must not be compared or skipped over, so the root is found again.
  huge[root_path_.size() - 4 + 2] = 0xFF;
  huge[root_path_.size() - 4 + 3] = 0xFF;
  huge.resize(huge.size());  // exactly the bytes shown: ASan catches any read beyond
  path = AsPath(huge);
  ASSERT_EQ(bs->LocateDevicePath(&kBusProtocol, &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, root_);

  // A null argument and a pointer to a null path are refused alike.
  EXPECT_EQ(bs->LocateDevicePath(&kBusProtocol, nullptr, &device), EFI_INVALID_PARAMETER);
  EFI_DEVICE_PATH_PROTOCOL* null_path = nullptr;
  EXPECT_EQ(bs->LocateDevicePath(&kBusProtocol, &null_path, &device), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace emulator
