// Scenarios built in C++: boots in their own processes, the store carried
// from one boot to the next as flash keeps it.
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/runtime/variable_dump.h"
#include "emulator/scenario/board_file.h"
#include "emulator/scenario/emulated_programs.h"
#include "emulator/scenario/load_option_image.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/scenario/variable_text.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"
#include "uefi/uefi.h"

namespace emulator {
namespace {

// Runs whole boots with RunScenario and judges them by what each ScenarioBoot reports: how it
// ended, the images it started, the variable store before and after, the logs and the screen. The
// EFIAPI functions are drivers that run inside a boot; several leave their findings in variables
// under kTestVendor, which the test reads afterwards. TwoBootScenario and DiskLoaderScenario
// supply the two base setups, and tests swap in another driver by reassigning the custom program's
// name. The variable names, attributes and record layouts must therefore agree between a driver
// and its test.
constexpr EFI_GUID kTestVendor = {0x5A1E0001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr EFI_GUID kCounterFile = {0x5A1E0002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr EFI_GUID kVariableDriverFile = {0x5A1E0003, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
constexpr EFI_GUID kBootManagerFile = {0x5A1E0004, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};

// A driver of the firmware volume that counts boots in a non-volatile
// variable and leaves a volatile mark, through the runtime services it is given.
EFI_STATUS EFIAPI CountBoot(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  EFI_RUNTIME_SERVICES* rt = st->RuntimeServices;
  UINT32 count = 0;
  UINTN size = sizeof count;
  // The status is ignored on purpose of the count: on the first boot the variable does not exist,
  // count stays 0 and 1 is written.
  rt->GetVariable(const_cast<CHAR16*>(u"BootCount"), &kTestVendor, nullptr, &size, &count);
  ++count;
  // Attributes 7 include the non-volatile bit (1), so the next boot finds the value.
  rt->SetVariable(const_cast<CHAR16*>(u"BootCount"), &kTestVendor, 7, sizeof count, &count);
  UINT8 mark = 1;
  // Attributes 6 are boot service and runtime access without the non-volatile bit, so the mark
  // must be gone in the next boot.
  return rt->SetVariable(const_cast<CHAR16*>(u"VolatileMark"), &kTestVendor, 6, 1, &mark);
}

// The base for the tests that need no disk: a counting driver, the variable driver and the boot
// manager on a bare board. Callers change the returned copy before running it.
Scenario TwoBootScenario() {
  Scenario scenario;
  scenario.name = "two boots";
  scenario.board.name = "bare";
  const std::vector<EFI_GUID> variables = {EFI_VARIABLE_ARCH_PROTOCOL_GUID,
                                           EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID};
  // The counter is listed ahead of the variable driver it depends on, so starting in the right
  // order takes the dependencies and not the list order.
  scenario.board.firmware_files = {
      {.name = kCounterFile, .program = "boot-counter", .depends_on = variables},
      {.name = kVariableDriverFile, .program = kVariableDriverProgram},
      {.name = kBootManagerFile, .program = kBootManagerDriverProgram, .depends_on = variables},
  };
  scenario.custom_programs["boot-counter"] = {CountBoot, ImageKind::BootServiceDriver};
  scenario.AddWideStringVariable(u"Greeting", u"left by the factory");
  scenario.AddLoadOption(u"Boot0001", LOAD_OPTION_ACTIVE, u"Disk",
                         {u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"});
  scenario.SetBootCount(2);
  // Nothing on this board can be booted: the boot loop runs until the limit.
  scenario.limits.max_service_calls = 50'000;
  return scenario;
}

// Decodes the little-endian value CountBoot stored, so bytes 01 00 00 00 give 1. A missing
// variable or one of another size reads as 0, which is what the first boot's initial store gives.
// The top byte is widened to UINT32 first because shifting a promoted int by 24 could reach its
// sign bit.
UINT32 Counter(const VariableStore& store) {
  const Variable* v = store.Find(u"BootCount", kTestVendor);
  if (v == nullptr || v->data.size() != 4) return 0;
  return v->data[0] | v->data[1] << 8 | v->data[2] << 16 | UINT32{v->data[3]} << 24;
}

TEST(ScenarioBoots, TwoBootsCarryTheNonVolatileStoreAndDropTheVolatile) {
  const std::vector<ScenarioBoot> boots = RunScenario(TwoBootScenario());
  ASSERT_EQ(boots.size(), 2u);
  for (const ScenarioBoot& boot : boots) {
    SCOPED_TRACE("boot " + std::to_string(boot.index) + ": " + ScenarioEndName(boot.end) + " " +
                 boot.end_detail);
    EXPECT_NE(boot.end, ScenarioEnd::Crashed);
    EXPECT_NE(boot.end, ScenarioEnd::TimedOut);
    EXPECT_NE(boot.end, ScenarioEnd::NoBds) << "BootManagerDriver installs the BDS protocol";
    EXPECT_NE(boot.store_after.Find(u"Greeting", EFI_GLOBAL_VARIABLE_GUID), nullptr);
    // The variable driver ran before the drivers that wait for it.
    ASSERT_NE(boot.Started(kVariableDriverProgram), nullptr);
    ASSERT_NE(boot.Started("boot-counter"), nullptr);
    // Start times show that the dependency was honoured, since the counter can only be started
    // once the variable driver has run.
    EXPECT_LT(boot.Started(kVariableDriverProgram)->time_us, boot.Started("boot-counter")->time_us);
    EXPECT_NE(boot.Started(kBootManagerDriverProgram), nullptr);
  }
  EXPECT_EQ(Counter(boots[0].store_before), 0u);
  EXPECT_EQ(Counter(boots[0].store_after), 1u);
  // The second boot starts from the 1 that the first one left and raises it to 2.
  EXPECT_EQ(Counter(boots[1].store_before), 1u);
  EXPECT_EQ(Counter(boots[1].store_after), 2u);
  // The mark is still present when the first boot ends; only the passage to the next boot drops
  // it.
  EXPECT_NE(boots[0].store_after.Find(u"VolatileMark", kTestVendor), nullptr);
  EXPECT_EQ(boots[1].store_before.Find(u"VolatileMark", kTestVendor), nullptr);
  // The boot log names every variable write with its outcome.
  bool logged = false;
  for (const std::string& line : boots[1].variable_writes)
    logged = logged || line.find("SetVariable BootCount") != std::string::npos;
  EXPECT_TRUE(logged) << boots[1].boot_log;
}

// An event of type EVT_NOTIFY_SIGNAL needs a notification function, so StartDiskLoader passes this
// one, which does nothing.
VOID EFIAPI IgnoreSignal(EFI_EVENT, VOID*) {}

// A driver that boots the system disk's default file as a boot manager
// would: connect everything, close the DXE phase (the reference board defers
// images from disks until then), load \EFI\BOOT\BOOTX64.EFI from the file
// system, give it load options and start it.
EFI_STATUS EFIAPI StartDiskLoader(EFI_HANDLE self, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  // The statuses are ignored because many of these handles are not controllers. Connecting is
  // recursive, so devices created along the way are reached even though they are not in the list
  // taken before.
  for (UINTN i = 0; i < count; ++i) bs->ConnectController(handles[i], nullptr, nullptr, true);
  bs->FreePool(handles);
  bs->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count, &handles);
  if (count == 0) return EFI_NOT_FOUND;
  EFI_DEVICE_PATH_PROTOCOL* disk = nullptr;
  bs->HandleProtocol(handles[0], &EFI_DEVICE_PATH_PROTOCOL_GUID, reinterpret_cast<VOID**>(&disk));
  bs->FreePool(handles);
  const auto file = TextToDeviceNode(u"\\EFI\\BOOT\\BOOTX64.EFI").value();
  // The loader's path is the file system's device path with the file node added, as firmware
  // builds it for a removable-media default file.
  path_bytes::Bytes path =
      path_bytes::AppendNode(disk, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(file.data()));
  EFI_EVENT end_of_dxe = nullptr;
  // Signalling one member of an event group signals the whole group, so a private event created
  // for the moment is enough to announce the end of DXE. This must happen before LoadImage, or the
  // image from the disk would be deferred.
  bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreSignal, nullptr, &EFI_END_OF_DXE_EVENT_GROUP, &end_of_dxe);
  bs->SignalEvent(end_of_dxe);
  bs->CloseEvent(end_of_dxe);
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = bs->LoadImage(false, self, path_bytes::View(path), nullptr, 0, &image);
  if (EFI_ERROR(status)) return status;
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  bs->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, reinterpret_cast<VOID**>(&loaded));
  // The loaded image protocol keeps only a pointer, so the text has static storage and does not
  // vanish with this function's frame.
  static CHAR16 options[] = u"quiet";
  loaded->LoadOptions = options;
  // The size is in bytes and includes the terminator: six CHAR16 units for "quiet", so 12.
  loaded->LoadOptionsSize = sizeof options;
  // If the loader takes the machine over, this call does not come back. Otherwise the loader's
  // status becomes this driver's own.
  return bs->StartImage(image, nullptr, nullptr);
}

// The base for the tests that need the reference board's devices. It adds one driver,
// "disk-booter", to the files the board already has; the keyboard and console tests keep the file
// and replace only the function behind that name.
Scenario DiskLoaderScenario() {
  Scenario scenario;
  scenario.name = "disk loader";
  scenario.board = ReadBoardFile(std::string(BOARDS_DIR) + "/reference/board.json");
  scenario.board.firmware_files.push_back({.name = kCounterFile,
                                           .program = "disk-booter",
                                           .depends_on = {EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID}});
  scenario.custom_programs["disk-booter"] = {StartDiskLoader, ImageKind::BootServiceDriver};
  scenario.limits.max_service_calls = 50'000;
  return scenario;
}

TEST(ScenarioBoots, TheOsLoaderOnTheDiskRecordsHowItWasStartedAndTakesTheMachineOver) {
  const std::vector<ScenarioBoot> boots = RunScenario(DiskLoaderScenario());
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_EQ(boots[0].end, ScenarioEnd::HandedOver) << boots[0].end_detail << "\n" << boots[0].boot_log;
  // The detail names the image that called ExitBootServices, so it shows that the loader ended the
  // boot and not the driver that started it.
  EXPECT_EQ(boots[0].end_detail, "ExitBootServices by osloader");
  const StartedImage* loader = boots[0].Started("osloader");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->parent, "disk-booter");
  // Comparing the start of the path leaves the partition's identity open, and the file name is
  // looked for separately below.
  EXPECT_EQ(loader->device_path.rfind("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,", 0), 0u)
      << loader->device_path;
  EXPECT_NE(loader->device_path.find("\\EFI\\BOOT\\BOOTX64.EFI"), std::string::npos) << loader->device_path;
  EXPECT_EQ(loader->load_options, WideStringBytes(u"quiet"));
  EXPECT_FALSE(loader->finished) << "it never returned: it kept the machine";
}

TEST(ScenarioBoots, AnOsLoaderToldToFailReturnsItsStatus) {
  Scenario scenario = DiskLoaderScenario();
  // This sets what the built-in "osloader" program does: it returns the given status instead of
  // exiting boot services. StartDiskLoader then returns as well, and the boot goes on.
  scenario.programs["osloader"] = {ProgramAction::Return, EFI_NOT_FOUND};
  // The boot manager then tries the disk through "ATA HDD0:" on every pass of its loop: a short boot shows it.
  scenario.limits.max_boot_attempts = 20;
  scenario.limits.max_time_ms = 1500;
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  const StartedImage* loader = boots.at(0).Started("osloader");
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->finished);
  EXPECT_EQ(loader->status, EFI_NOT_FOUND);
  EXPECT_NE(boots[0].end, ScenarioEnd::HandedOver);
}

// A driver that connects the board, waits for a key on the PS/2 keyboard and
// keeps its scan code and the virtual time it arrived in a variable.
EFI_STATUS EFIAPI RecordFirstKey(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  for (UINTN i = 0; i < count; ++i) bs->ConnectController(handles[i], nullptr, nullptr, true);
  bs->FreePool(handles);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* keyboard = nullptr;
  bs->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, nullptr, &count, &handles);
  // The board has several text inputs, among them a USB keyboard and a serial terminal. The loop
  // stops at the first whose path contains PNP0303, the PS/2 keyboard, where the test sends its
  // key.
  for (UINTN i = 0; i < count && keyboard == nullptr; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
    bs->HandleProtocol(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, reinterpret_cast<VOID**>(&path));
    auto text = DevicePathToText({reinterpret_cast<const UINT8*>(path), path_bytes::Size(path)}, false, true);
    if (text && text->find(u"PNP0303") != std::u16string::npos)
      bs->HandleProtocol(handles[i], &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
                         reinterpret_cast<VOID**>(&keyboard));
  }
  bs->FreePool(handles);
  if (keyboard == nullptr) return EFI_NOT_FOUND;
  UINTN index = 0;
  // The key is read only after its event fires, so the clock reading that follows is the time of
  // arrival.
  bs->WaitForEvent(1, &keyboard->WaitForKey, &index);
  EFI_INPUT_KEY key{};
  keyboard->ReadKeyStroke(keyboard, &key);
  // Both values are stored as 64-bit numbers, which gives a 16-byte record without padding that
  // the test can copy straight back.
  const UINT64 record[2] = {key.ScanCode, Platform::Current().Clock().NowMicroseconds()};
  return st->RuntimeServices->SetVariable(const_cast<CHAR16*>(u"FirstKey"), &kTestVendor, 7, sizeof record,
                                          record);
}

TEST(ScenarioBoots, ScriptedKeysArriveOnTheirKeyboardAtTheirTime) {
  Scenario scenario = DiskLoaderScenario();
  scenario.custom_programs["disk-booter"] = {RecordFirstKey, ImageKind::BootServiceDriver};
  // The time is in milliseconds while the driver records microseconds, so 250 becomes 250,000. The
  // upper bound of 260,000 below leaves 10 ms for the key to be noticed.
  scenario.Boot(0).keys.push_back({.time_ms = 250, .scan_code = 0x0C, .keyboard = "ps2"});
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  const Variable* first = boots.at(0).store_after.Find(u"FirstKey", kTestVendor);
  ASSERT_NE(first, nullptr) << boots[0].boot_log;
  UINT64 record[2];
  // The size is checked before the copy, so a shorter value cannot be read past its end.
  ASSERT_EQ(first->data.size(), sizeof record);
  std::memcpy(record, first->data.data(), sizeof record);
  EXPECT_EQ(record[0], 0x0Cu) << "F2";
  EXPECT_GE(record[1], 250'000u) << "not before its time";
  EXPECT_LT(record[1], 260'000u);
}

// A driver that connects the board and writes a line on the console, then
// waits two virtual seconds, as a boot screen stays up, and resets the
// machine, so that the screen at the end of the boot is the one it wrote
// (the boot manager's attempts would clear it).
EFI_STATUS EFIAPI GreetOnTheConsole(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  for (UINTN i = 0; i < count; ++i) bs->ConnectController(handles[i], nullptr, nullptr, true);
  bs->FreePool(handles);
  st->ConOut->OutputString(st->ConOut, const_cast<CHAR16*>(u"Hello from the console\r\n"));
  // Stall counts microseconds, so this is the two seconds.
  bs->Stall(2'000'000);
  st->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}

TEST(ScenarioBoots, WhatTheConsoleShowsIsKeptAsScreenTranscriptAndPictures) {
  Scenario scenario = DiskLoaderScenario();
  scenario.custom_programs["disk-booter"] = {GreetOnTheConsole, ImageKind::BootServiceDriver};
  // ConOut holds a device path in binary form, here that of the board's graphics output, so the
  // greeting goes to a device that has a screen to capture.
  scenario.AddVariable(u"ConOut", EFI_GLOBAL_VARIABLE_GUID, 7,
                       TextToDevicePath(u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)").value());
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  const ScenarioBoot& boot = boots.at(0);
  EXPECT_NE(boot.screen.find("Hello from the console"), std::string::npos) << boot.screen;
  EXPECT_NE(boot.transcript.find("Hello from the console"), std::string::npos) << boot.transcript;
  // Without this check, the loop below would pass with no pictures at all.
  ASSERT_FALSE(boot.pictures.empty());
  for (const auto& [name, png] : boot.pictures) {
    SCOPED_TRACE(name);
    // Eight bytes is the length of the PNG signature compared next, so the size has to be known
    // first.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  }
}

TEST(ScenarioBoots, AHookThatTakesTheWholeBdsOverMakesEntryReturnAndTheBootEndsThere) {
  Scenario scenario = TwoBootScenario();
  scenario.SetBootCount(1);
  // The two settings work as a pair under the same number: query.0 answers that the platform
  // overrides, and replace.0 gives the status its replacement returns. The log line checked below
  // carries that number too.
  scenario.behaviours.Of("Milestone").Set("query.0", "override");
  scenario.behaviours.Of("Milestone").Set("replace.0", "EFI_SUCCESS");
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  EXPECT_EQ(boots.at(0).end, ScenarioEnd::BdsReturned) << boots[0].end_detail << "\n" << boots[0].boot_log;
  EXPECT_NE(boots[0].boot_log.find("milestone: platform replace 0"), std::string::npos);
}

// A driver that reads what the PEI phase left: the boot mode of the hand-off
// HOB, the data of the test's GUID HOB and the GUID of the first capsule.
EFI_STATUS EFIAPI ReadHandOff(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  const UINT8* hob = nullptr;
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (std::memcmp(&st->ConfigurationTable[i].VendorGuid, &EFI_HOB_LIST_GUID, sizeof(EFI_GUID)) == 0)
      hob = static_cast<const UINT8*>(st->ConfigurationTable[i].VendorTable);
  if (hob == nullptr) return EFI_NOT_FOUND;
  // The record is 24 bytes: boot mode at 0, the GUID HOB's data at 4 and the capsule's GUID at 8.
  // Parts that are not found stay zero, which the test relies on for the boot without a capsule.
  std::vector<UINT8> record(4 + 4 + sizeof(EFI_GUID), 0);
  // The walk is limited to 64 HOBs, so a list without an end marker cannot keep the driver here
  // forever.
  for (int walked = 0; walked < 64; ++walked) {
    EFI_HOB_GENERIC_HEADER header;
    std::memcpy(&header, hob, sizeof header);
    // A length below the header size also ends the walk, because a length of 0 would leave the
    // pointer on the same HOB.
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || header.HobLength < sizeof header) break;
    // The boot mode follows the 8-byte generic header and the 4-byte version, hence offset 12.
    if (header.HobType == EFI_HOB_TYPE_HANDOFF) std::memcpy(&record[0], hob + 12, 4);
    // In a GUID HOB the GUID sits right after the 8-byte header, and its data starts 16 bytes
    // later, at 24.
    if (header.HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        std::memcmp(hob + 8, &kTestVendor, sizeof(EFI_GUID)) == 0)
      std::memcpy(&record[4], hob + 24, 4);
    if (header.HobType == EFI_HOB_TYPE_UEFI_CAPSULE) {
      EFI_HOB_UEFI_CAPSULE capsule;
      std::memcpy(&capsule, hob, sizeof capsule);
      // The HOB only holds the capsule's address. The capsule header found there begins with its
      // GUID, so the first 16 bytes are enough.
      std::memcpy(&record[8], reinterpret_cast<const void*>(capsule.BaseAddress), sizeof(EFI_GUID));
    }
    hob += header.HobLength;
  }
  return st->RuntimeServices->SetVariable(const_cast<CHAR16*>(u"HandOff"), &kTestVendor, 7, record.size(),
                                          record.data());
}

TEST(ScenarioBoots, EachBootGetsItsBootModeGuidHobsAndCapsules) {
  Scenario scenario = TwoBootScenario();
  scenario.custom_programs["boot-counter"] = {ReadHandOff, ImageKind::BootServiceDriver};
  // HOBs added to the scenario reach both boots, while the boot mode and the capsule below are set
  // for the second boot alone.
  scenario.hobs.push_back({kTestVendor, {0xA1, 0xB2, 0xC3, 0xD4}});
  scenario.Boot(1).boot_mode = BOOT_ON_S4_RESUME;
  scenario.Boot(1).capsules.push_back(MakeCapsule(kCounterFile, 0x50000, std::vector<UINT8>{1, 2, 3}));
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 2u);
  // A missing variable gives an empty vector, so the comparison fails with a readable difference
  // instead of a null access.
  auto record = [&](size_t boot) {
    const Variable* v = boots[boot].store_after.Find(u"HandOff", kTestVendor);
    return v == nullptr ? std::vector<UINT8>() : v->data;
  };
  std::vector<UINT8> expected(24, 0);
  expected[4] = 0xA1, expected[5] = 0xB2, expected[6] = 0xC3, expected[7] = 0xD4;
  EXPECT_EQ(record(0), expected) << "full configuration, the GUID HOB, no capsule";
  // Only the low byte is set: the boot mode is stored little-endian and this value fits in one
  // byte. The GUID HOB bytes stay as they were for the first boot.
  expected[0] = BOOT_ON_S4_RESUME;
  std::memcpy(&expected[8], &kCounterFile, sizeof(EFI_GUID));
  EXPECT_EQ(record(1), expected) << "S4 resume, the GUID HOB, the capsule";
  // The Boot#### that AddLoadOption made is what the first boot found.
  EXPECT_EQ(DescribeLoadOption(boots[0].store_before.Find(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID)->data),
            "attributes: 0x00000001 (ACTIVE)\ndescription: \"Disk\"\n"
            "device path: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
}

// Initial variables stand for what flash already holds, so one without the non-volatile attribute
// is a contradiction. AddVariable itself is expected to accept it, and the exception must come
// from RunScenario.
TEST(ScenarioBoots, AVolatileInitialVariableIsRefused) {
  Scenario scenario = TwoBootScenario();
  scenario.AddVariable(u"Mark", kTestVendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, {1});
  EXPECT_THROW(RunScenario(scenario), std::invalid_argument);
}

}  // namespace
}  // namespace emulator
