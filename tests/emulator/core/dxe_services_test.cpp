/*
 * Checks the DXE side of the platform: table headers and their CRCs, the configuration table, the
 * driver dispatcher, firmware volumes and the HOB list. Drivers are registered as named programs,
 * and the files of a volume refer to them by that name. Adding a volume only makes its files
 * known; Dispatch then starts those whose dependencies hold, and the entry points note their names
 * in a shared list. The tests reach the services as a driver would, through the system table, and
 * use the platform object to set things up and look at the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulator/core/crc32.h"
#include "emulator/core/dxe_dispatcher.h"
#include "emulator/core/platform.h"
#include "uefi/protocols/firmware_volume2.h"

namespace emulator {
namespace {

constexpr EFI_GUID kVolume = {0xA0A0A0A0, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
// These GUIDs name files in a volume, not programs. The program is given separately, so two files
// can run the same one, as kConsumer and kBroken do.
constexpr EFI_GUID kProvider = {0xA1, 1, 1, {1}};
constexpr EFI_GUID kConsumer = {0xA2, 1, 1, {2}};
constexpr EFI_GUID kOnRequest = {0xA3, 1, 1, {3}};
constexpr EFI_GUID kBroken = {0xA4, 1, 1, {4}};
constexpr EFI_GUID kServiceProtocol = {0xA5A5A5A5, 5, 5, {5, 5, 5, 5, 5, 5, 5, 5}};

// Entry points are plain functions without a context argument, so they record their runs here;
// SetUp empties the list for each test.
std::vector<std::string> started;
int service = 0;

EFI_STATUS EFIAPI Provider(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  started.push_back("Provider");
  // A null handle asks for a new one. Installing the protocol is what makes the dependency of the
  // consumer's file true.
  EFI_HANDLE handle = nullptr;
  return st->BootServices->InstallProtocolInterface(&handle, &kServiceProtocol, EFI_NATIVE_INTERFACE,
                                                    &service);
}
EFI_STATUS EFIAPI Consumer(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  started.push_back("Consumer");
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OnRequest(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  started.push_back("OnRequest");
  return EFI_SUCCESS;
}

// The DXE services table as a driver finds it: through the configuration table.
DXE_SERVICES* FindDxeServices(EFI_SYSTEM_TABLE* st) {
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (st->ConfigurationTable[i].VendorGuid == DXE_SERVICES_TABLE_GUID)
      return static_cast<DXE_SERVICES*>(st->ConfigurationTable[i].VendorTable);
  return nullptr;
}

bool HeaderCrcVerifies(const EFI_TABLE_HEADER* header) {
  // Works on a copy, because the CRC field has to be zero during the calculation and the live
  // table must not change. HeaderSize covers the whole table with its function pointers, not just
  // the header structure.
  std::vector<UINT8> copy(reinterpret_cast<const UINT8*>(header),
                          reinterpret_cast<const UINT8*>(header) + header->HeaderSize);
  std::memset(copy.data() + offsetof(EFI_TABLE_HEADER, CRC32), 0, sizeof(UINT32));
  return ComputeCrc32(copy.data(), copy.size()) == header->CRC32;
}

class DxeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    started.clear();
    // Registration alone runs nothing: the name becomes usable in a DriverFile, and the kind marks
    // the image as a boot service driver.
    platform.Images().RegisterProgram("Provider", Provider, ImageKind::BootServiceDriver);
    platform.Images().RegisterProgram("Consumer", Consumer, ImageKind::BootServiceDriver);
    platform.Images().RegisterProgram("OnRequest", OnRequest, ImageKind::BootServiceDriver);
  }
  Platform platform;
  // Null if the table isn't installed; the first test checks that. It reads `platform`, so it must
  // be declared after it.
  DXE_SERVICES* ds = FindDxeServices(platform.SystemTable());
};

TEST_F(DxeTest, TablesHaveTheirSizesAndCrcsOverHeaderSize) {
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->Hdr.Signature, DXE_SERVICES_SIGNATURE);
  // 0xA8 is 168 bytes: a 24-byte header and 18 slots of 8 bytes.
  EXPECT_EQ(ds->Hdr.HeaderSize, 0xA8u);
  EXPECT_TRUE(HeaderCrcVerifies(&ds->Hdr));
  // A CRC over the older 0xA0 bytes would not verify.
  EXPECT_NE(ComputeCrc32(ds, DXE_SERVICES_SIZE_WITHOUT_CAPABILITIES), ds->Hdr.CRC32);
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  EXPECT_EQ(st->Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
  // 0x178 is 376 bytes, the 24-byte header and 44 slots of 8 bytes. The runtime table below has
  // 0x88, or 136 bytes: the header and 14 slots.
  EXPECT_EQ(st->BootServices->Hdr.HeaderSize, 0x178u);
  EXPECT_EQ(st->RuntimeServices->Hdr.HeaderSize, 0x88u);
  for (const EFI_TABLE_HEADER* header : {&st->Hdr, &st->BootServices->Hdr, &st->RuntimeServices->Hdr})
    EXPECT_TRUE(HeaderCrcVerifies(header));

  using AddMemorySpace = EFI_STATUS(EFIAPI*)(UINT32, EFI_PHYSICAL_ADDRESS, UINT64, UINT64);
  // The cast supplies the parameter list for the call. It has to keep EFIAPI, or the arguments
  // would be passed by the wrong calling convention on some targets.
  EXPECT_EQ(reinterpret_cast<AddMemorySpace>(ds->AddMemorySpace)(0, 0, 0, 0), EFI_UNSUPPORTED);
  UINT32 crc = 0;
  const char check[] = "123456789";
  // The length 9 leaves out the string's terminating zero, which would change the result.
  ASSERT_EQ(st->BootServices->CalculateCrc32(check, 9, &crc), EFI_SUCCESS);
  EXPECT_EQ(crc, 0xCBF43926u);  // the CRC-32 check value
  EXPECT_EQ(st->BootServices->CalculateCrc32(check, 0, &crc), EFI_INVALID_PARAMETER);
}

int table_notifications = 0;
VOID EFIAPI CountTableChange(EFI_EVENT, VOID*) { ++table_notifications; }

TEST_F(DxeTest, ConfigurationTableEntriesAreAddedReplacedAndRemoved) {
  constexpr EFI_GUID kTable = {0x7AB1E, 1, 1, {1}};
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  EFI_EVENT event = nullptr;
  // The event's group is the GUID of the table itself, so it is signalled by changes to this
  // entry.
  bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountTableChange, nullptr, &kTable, &event);
  int first = 0, second = 0;
  // The platform brings entries of its own, such as the DXE services table, so the checks compare
  // with this starting count.
  UINTN entries = platform.SystemTable()->NumberOfTableEntries;
  ASSERT_EQ(bs->InstallConfigurationTable(&kTable, &first), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallConfigurationTable(&kTable, &second), EFI_SUCCESS);
  // Two installs under one GUID add a single entry: the second replaces the pointer of the first.
  EXPECT_EQ(platform.SystemTable()->NumberOfTableEntries, entries + 1);
  EXPECT_EQ(platform.ConfigurationTable(kTable), &second);
  // The entry count is a field of the system table, so a change to it makes the old CRC wrong.
  EXPECT_TRUE(HeaderCrcVerifies(&platform.SystemTable()->Hdr));
  ASSERT_EQ(bs->InstallConfigurationTable(&kTable, nullptr), EFI_SUCCESS);
  EXPECT_EQ(bs->InstallConfigurationTable(&kTable, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(platform.SystemTable()->NumberOfTableEntries, entries);
  // The three changes are the add, the replacement and the removal. The second removal fails and
  // signals nothing.
  EXPECT_EQ(table_notifications, 3);  // every change signals the GUID's event group
  EXPECT_EQ(bs->InstallConfigurationTable(nullptr, &first), EFI_INVALID_PARAMETER);
}

TEST_F(DxeTest, RuntimeServicesCanBeReplacedAndTheSystemTableCrcFollows) {
  // A copy of the table still holds the platform's function pointers, so calls through it work the
  // same.
  EFI_RUNTIME_SERVICES mine = *platform.RuntimeServices();
  platform.SetRuntimeServices(&mine);
  EXPECT_EQ(platform.SystemTable()->RuntimeServices, &mine);
  // The system table holds the pointer to the runtime table, so swapping that pointer means
  // computing its CRC again.
  EXPECT_TRUE(HeaderCrcVerifies(&platform.SystemTable()->Hdr));
  // The platform alone brings no variable store, so the service answers EFI_UNSUPPORTED instead of
  // a not-found status.
  EXPECT_EQ(mine.GetVariable(u"Boot0000", &EFI_GLOBAL_VARIABLE_GUID, nullptr, nullptr, nullptr),
            EFI_UNSUPPORTED);
}

TEST_F(DxeTest, DispatchFollowsDependenciesAndScheduleReleasesOnRequestDrivers) {
  // The consumer's file comes before the provider's, so the start order can't simply follow the
  // volume. The last file's dependency is malformed: its AND finds no operands to work on.
  EFI_HANDLE volume = platform.Dxe().AddFirmwareVolume(
      {kVolume,
       {DriverFile(kConsumer, "Consumer", DepexRequires({kServiceProtocol})),
        DriverFile(kProvider, "Provider"),
        DriverFile(kOnRequest, "OnRequest", DepexScheduleOnRequest(DepexTrue())),
        DriverFile(kBroken, "Consumer", {EFI_DEP_AND, EFI_DEP_END})}});
  ASSERT_NE(volume, nullptr);

  ASSERT_EQ(ds->Dispatch(), EFI_SUCCESS);
  // One Dispatch call starts both: Provider's protocol makes Consumer ready, and the dispatcher
  // looks again before it returns.
  EXPECT_EQ(started, (std::vector<std::string>{"Provider", "Consumer"}));
  EXPECT_EQ(platform.Dxe().State(volume, kBroken), DriverState::Failed);
  // Its dependency is plainly true, so the schedule-on-request mark is all that holds it back.
  EXPECT_EQ(platform.Dxe().State(volume, kOnRequest), DriverState::WaitingForSchedule);
  // Nothing new was ready, which is reported as EFI_NOT_FOUND, although files are still waiting.
  EXPECT_EQ(ds->Dispatch(), EFI_NOT_FOUND);

  constexpr EFI_GUID kUnknown = {0xEE, 1, 1, {0}};
  EXPECT_EQ(ds->Schedule(volume, &kUnknown), EFI_NOT_FOUND);
  EXPECT_EQ(ds->Schedule(volume, &kConsumer), EFI_NOT_FOUND);  // not waiting for a schedule
  EXPECT_EQ(ds->Schedule(platform.CoreImageHandle(), &kOnRequest), EFI_NOT_FOUND);  // not a volume
  // Schedule only releases the driver; it takes the Dispatch after it to start the program.
  ASSERT_EQ(ds->Schedule(volume, &kOnRequest), EFI_SUCCESS);
  ASSERT_EQ(ds->Dispatch(), EFI_SUCCESS);
  EXPECT_EQ(started.back(), "OnRequest");
  // Dispatched drivers stay loaded, children of the DXE core.
  ASSERT_EQ(platform.Images().Starts().size(), 3u);
  EXPECT_EQ(platform.Images().Starts()[0].parent_name, "DxeCore");
}

TEST_F(DxeTest, ProcessFirmwareVolumeInstallsAVolumeFromItsBytes) {
  std::vector<UINT8> bytes = EncodeFirmwareVolume({kVolume, {DriverFile(kProvider, "Provider")}});
  EFI_HANDLE volume = nullptr;
  ASSERT_EQ(ds->ProcessFirmwareVolume(bytes.data(), bytes.size(), &volume), EFI_SUCCESS);
  auto* fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(
      platform.Handles().Interface(volume, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID));
  ASSERT_NE(fv, nullptr);
  // Only FV2, never the Framework volume protocol, as on real firmware.
  constexpr EFI_GUID kFrameworkVolume = {
      0x389F751F, 0x1838, 0x4388, {0x83, 0x90, 0xCD, 0x81, 0x54, 0xBD, 0x27, 0xF8}};
  EXPECT_EQ(platform.Handles().Interface(volume, kFrameworkVolume), nullptr);

  // Walk the volume as a driver would.
  UINTN key = 0, size = 0;
  // The type is both filter and result: it asks for files of any type and comes back as the type
  // found. `key` starts at 0 and carries the position to the next call.
  EFI_FV_FILETYPE type = EFI_FV_FILETYPE_ALL;
  EFI_GUID name;
  EFI_FV_FILE_ATTRIBUTES attributes;
  ASSERT_EQ(fv->GetNextFile(fv, &key, &type, &name, &attributes, &size), EFI_SUCCESS);
  EXPECT_TRUE(name == kProvider);
  EXPECT_EQ(type, EFI_FV_FILETYPE_DRIVER);
  // The first call left EFI_FV_FILETYPE_DRIVER here. Without the reset the second call would look
  // for drivers only and could miss a file of another type.
  type = EFI_FV_FILETYPE_ALL;
  EXPECT_EQ(fv->GetNextFile(fv, &key, &type, &name, &attributes, &size), EFI_NOT_FOUND);

  char small[4];
  // A non-null pointer means the caller supplies the buffer. The section is cut to its 4 bytes and
  // the result is a warning, so the data that fits can still be checked.
  VOID* buffer = small;
  UINTN buffer_size = sizeof(small);
  UINT32 authentication;
  EXPECT_EQ(fv->ReadSection(fv, &kProvider, EFI_SECTION_PE32, 0, &buffer, &buffer_size, &authentication),
            EFI_WARN_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::memcmp(small, "EMUI", 4), 0);
  // Instances count from 0, so 1 asks for a second PE32 section, which the file doesn't have.
  EXPECT_EQ(fv->ReadSection(fv, &kProvider, EFI_SECTION_PE32, 1, &buffer, &buffer_size, &authentication),
            EFI_NOT_FOUND);

  // Shows that a volume taken from raw bytes feeds the dispatcher just like one added as a
  // structure.
  ASSERT_EQ(ds->Dispatch(), EFI_SUCCESS);
  EXPECT_EQ(started, std::vector<std::string>{"Provider"});

  bytes.resize(bytes.size() - 1);  // the last file runs past the volume
  EXPECT_EQ(ds->ProcessFirmwareVolume(bytes.data(), bytes.size(), &volume), EFI_VOLUME_CORRUPTED);
}

// Section streams as OVMF reads them: sections 4-byte aligned, the last one
// unpadded; a stream that ends in padding is refused.
TEST_F(DxeTest, ReadSectionTakesUnpaddedStreamsAndRefusesTrailingPadding) {
  struct Case {
    const char* what;
    std::vector<UINT8> stream;
    EFI_STATUS first;   // raw section 0
    EFI_STATUS second;  // raw section 1
  };
  // A section starts with a 3-byte little-endian size, then its type; the size includes these 4
  // bytes, so 'a' and 'b' make 6. The next section starts at the next multiple of 4, here offset
  // 8, where the third row has a section of size 5. In the second row the last section ends at 6
  // of 8 bytes, and the whole stream is refused, even for section 0.
  const Case kCases[] = {
      {"one 6-byte section, unpadded", {6, 0, 0, EFI_SECTION_RAW, 'a', 'b'}, EFI_SUCCESS, EFI_NOT_FOUND},
      {"one 6-byte section and 2 bytes of padding", {6, 0, 0, EFI_SECTION_RAW, 'a', 'b', 0, 0}, EFI_INVALID_PARAMETER,
       EFI_INVALID_PARAMETER},
      {"two sections, the second aligned",
       {6, 0, 0, EFI_SECTION_RAW, 'a', 'b', 0, 0, 5, 0, 0, EFI_SECTION_RAW, 'c'}, EFI_SUCCESS, EFI_SUCCESS},
      {"as written by EncodeSections", EncodeSections({{EFI_SECTION_RAW, {'a', 'b'}}, {EFI_SECTION_RAW, {'c'}}}),
       EFI_SUCCESS, EFI_SUCCESS},
  };
  // One file per case, in one volume.
  FirmwareVolumeImage image{kVolume, {}};
  // Adding `i` to the first field gives each file its own name, since ReadSection finds files by
  // GUID.
  for (UINT32 i = 0; i < std::size(kCases); ++i)
    image.files.push_back({{0x2B7C4E19 + i, 0x5D3A, 0x4F60, {0x8E, 0x21, 0x9C, 0x4D, 0x7A, 0x6B, 0x05, 0xF3}},
                           EFI_FV_FILETYPE_FREEFORM, kCases[i].stream});
  auto* fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(
      platform.Handles().Interface(platform.Dxe().AddFirmwareVolume(image), EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID));
  ASSERT_NE(fv, nullptr);
  for (UINT32 i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const EFI_GUID& kFile = image.files[i].name;
    const EFI_STATUS expected[] = {c.first, c.second};
    for (UINTN instance = 0; instance < 2; ++instance) {
      // A null pointer asks ReadSection to allocate the buffer, which the caller then has to free.
      // It is set anew for each call, so after a failure it is still null and nothing is freed.
      VOID* buffer = nullptr;
      UINTN size = 0;
      UINT32 authentication = 0;
      EXPECT_EQ(fv->ReadSection(fv, &kFile, EFI_SECTION_RAW, instance, &buffer, &size, &authentication),
                expected[instance])
          << c.what << ", section " << instance;
      if (buffer != nullptr) platform.BootServices()->FreePool(buffer);
    }
  }
}

TEST_F(DxeTest, HobListStartsWithTheHandOffAndCarriesWhatWasAdded) {
  constexpr EFI_GUID kData = {0xDA7A, 1, 1, {1}};
  platform.Hobs().SetBootMode(BOOT_ON_S4_RESUME);
  // Three bytes after the 24-byte GUID header make 27, which has to be padded to 32 to keep the
  // next HOB 8-byte aligned.
  platform.Hobs().AddGuidHob(kData, std::vector<UINT8>{1, 2, 3});
  platform.Hobs().AddCapsule(0x1000, 0x2000);

  auto* list = static_cast<const UINT8*>(platform.ConfigurationTable(EFI_HOB_LIST_GUID));
  ASSERT_EQ(list, platform.Hobs().Data());
  std::vector<UINT16> types;
  const UINT8* hob = list;
  // Follows the list by its lengths. The break comes before the step forward, so `hob` still
  // points at the end entry afterwards, and the check of EfiEndOfHobList depends on that.
  while (true) {
    auto* header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
    types.push_back(header->HobType);
    EXPECT_EQ(header->HobLength % 8, 0u);
    if (header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) break;
    if (header->HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      auto* guid_hob = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(hob);
      EXPECT_TRUE(guid_hob->Name == kData);
      // The data follows the header directly, so offset 2 behind it is the last of the bytes 1, 2,
      // 3.
      EXPECT_EQ(hob[sizeof(EFI_HOB_GUID_TYPE) + 2], 3);
    }
    hob += header->HobLength;
  }
  EXPECT_EQ(types, (std::vector<UINT16>{EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_GUID_EXTENSION,
                                        EFI_HOB_TYPE_UEFI_CAPSULE, EFI_HOB_TYPE_END_OF_HOB_LIST}));
  auto* handoff = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(list);
  EXPECT_EQ(handoff->BootMode, BOOT_ON_S4_RESUME);
  EXPECT_EQ(handoff->EfiEndOfHobList, reinterpret_cast<EFI_PHYSICAL_ADDRESS>(hob));
  // HobLength has 16 bits and reaches 0xFFFF at most, so 0x10000 bytes of data can't be described
  // and the add is refused.
  EXPECT_FALSE(platform.Hobs().AddGuidHob(kData, std::vector<UINT8>(0x10000)));
}

}  // namespace
}  // namespace emulator
