// A board that asks for the Framework volume protocol: its firmware volume
// carries it beside FV2, over the same files, and a board that does not ask
// carries FV2 only, as real firmware does.
#include <gtest/gtest.h>

#include "emulator/scenario/board_file.h"
#include "emulator/scenario/emulated_programs.h"
#include "emulator/scenario/scenario_runner.h"
#include "uefi/framework/firmware_volume.h"
#include "uefi/uefi.h"

namespace emulator {
namespace {

// Runs a one-boot scenario whose firmware volume holds a variable driver and a reader driver, with
// the Framework protocol asked for or not. The reader runs inside the boot and cannot report to
// the test directly, so it leaves its result in a non-volatile variable. The test then looks for
// that variable in the store the boot left behind. A last test checks that the board file's flag
// reaches the description and is off when absent.
constexpr EFI_GUID kVendor = {0x5A1E0011, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr EFI_GUID kReaderFile = {0x5A1E0012, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr EFI_GUID kVariableDriverFile = {0x5A1E0013, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};

// A driver that reads its own file through every Framework volume and
// leaves the file type it was told in "FrameworkRead" (nothing: no volume).
EFI_STATUS EFIAPI ReadThroughFrameworkVolumes(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  // Finding no volume is a normal outcome here, so the driver still succeeds and the missing
  // variable tells the test.
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME_PROTOCOL_GUID, nullptr, &count, &handles)))
    return EFI_SUCCESS;
  for (UINTN i = 0; i < count; ++i) {
    EFI_FIRMWARE_VOLUME_PROTOCOL* volume = nullptr;
    if (EFI_ERROR(bs->HandleProtocol(handles[i], &EFI_FIRMWARE_VOLUME_PROTOCOL_GUID,
                                     reinterpret_cast<VOID**>(&volume))))
      continue;
    UINTN size = 0;
    EFI_FV_FILETYPE type = 0;
    EFI_FV_FILE_ATTRIBUTES attributes = 0;
    UINT32 authentication = 0;
    // The null buffer asks for the file's type, size and attributes without its contents, so there
    // is nothing to free afterwards.
    if (EFI_ERROR(volume->ReadFile(volume, &kReaderFile, nullptr, &size, &type, &attributes, &authentication)))
      continue;
    // Attributes 7 are non-volatile, boot service and runtime access (1 + 2 + 4). The value is the
    // single byte of the file type, and with several volumes the last one read would win.
    st->RuntimeServices->SetVariable(const_cast<CHAR16*>(u"FrameworkRead"), &kVendor, 7, sizeof type, &type);
  }
  bs->FreePool(handles);
  return EFI_SUCCESS;
}

// The parameter is the board's framework_firmware_volume flag.
class FrameworkVolumeBoard : public testing::TestWithParam<bool> {};

TEST_P(FrameworkVolumeBoard, TheBoardVolumeCarriesTheFrameworkProtocolOnlyWhenAskedFor) {
  Scenario scenario;
  scenario.name = "framework volume";
  scenario.board.name = "bare";
  scenario.board.framework_firmware_volume = GetParam();
  // The reader depends on both variable protocols because it calls SetVariable, and the variable
  // driver is in the volume to supply them.
  scenario.board.firmware_files = {
      {.name = kVariableDriverFile, .program = kVariableDriverProgram},
      {.name = kReaderFile,
       .program = "framework-reader",
       .depends_on = {EFI_VARIABLE_ARCH_PROTOCOL_GUID, EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID}},
  };
  // The key has to equal the .program name of the reader's file, which is how the file is tied to
  // this function.
  scenario.custom_programs["framework-reader"] = {ReadThroughFrameworkVolumes, ImageKind::BootServiceDriver};
  scenario.limits.max_service_calls = 50'000;
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  const Variable* read = boots[0].store_after.Find(u"FrameworkRead", kVendor);
  if (!GetParam()) {
    EXPECT_EQ(read, nullptr) << "no Framework volume";
    return;
  }
  ASSERT_NE(read, nullptr) << boots[0].boot_log;
  EXPECT_EQ(read->data, std::vector<UINT8>{EFI_FV_FILETYPE_DRIVER}) << "the file as FV2 serves it";
}

// The generator makes the two cases show up as Boards/...Asked and Boards/...NotAsked instead of
// by number.
INSTANTIATE_TEST_SUITE_P(Boards, FrameworkVolumeBoard, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Asked") : std::string("NotAsked");
                         });

TEST(FrameworkVolumeBoardFile, SaysWhetherToAsk) {
  EXPECT_TRUE(ParseBoard(R"({"name": "old", "framework_firmware_volume": true})", "old").framework_firmware_volume);
  EXPECT_FALSE(ParseBoard(R"({"name": "bare"})", "bare").framework_firmware_volume);
}

}  // namespace
}  // namespace emulator
