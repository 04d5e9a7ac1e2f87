#include "bench/bench_scenarios.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "emulator/scenario/board_file.h"
#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/device_path.h"
#include "uefi/load_option.h"
#include "uefi/boot_services.h"
#include "uefi/hob.h"
#include "uefi/runtime_services.h"
#include "uefi/system_table.h"

namespace emulator {
namespace {

// Vendor GUIDs of the benchmark's own variables, protocol and driver file.
constexpr EFI_GUID kBenchVariableGuid = {0x5B0E3C71, 0x2D4A, 0x4E8F, {0x9A, 0x17, 0x6C, 0x3D, 0x80, 0x21, 0xB4, 0x5E}};
constexpr EFI_GUID kBenchProtocolGuid = {0x8E27D4A9, 0x61F3, 0x4C05, {0xB3, 0x9D, 0x12, 0x7A, 0xE6, 0x40, 0x5C, 0x88}};
constexpr EFI_GUID kBenchDriverFile = {0x3F9A62C4, 0x0B7E, 0x4D1A, {0x85, 0x2C, 0xD1, 0x4E, 0x9B, 0x06, 0x73, 0xA2}};

// The loader's own short-form path of the installed-os scenario, on its system partition.
constexpr char16_t kPartition[] = u"HD(1,GPT,D5716D0B-88D8-44B1-8A1A-5574EC30CB08,0x800,0x32000)";

std::u16string Hex4(UINT32 value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return std::u16string(text, text + 4);
}

Scenario FromFile(const std::string& board, const char* name) {
  return ReadScenarioFile(board + "/scenarios/" + name, board);
}

// Far more room than the defaults: a case is measured, never cut short.
void Unlimit(Scenario& scenario) {
  scenario.limits.max_service_calls = 500'000'000;
  scenario.limits.boot_timeout = std::chrono::hours(2);
  scenario.store_limits.non_volatile_size = 64u << 20;
}

void AddVariables(Scenario& scenario, UINT32 count) {
  for (UINT32 i = 0; i < count; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "BenchData%05u", i);
    std::vector<UINT8> data(16, static_cast<UINT8>(i));
    scenario.AddVariable(std::u16string(name, name + std::strlen(name)), kBenchVariableGuid, 7, data);
  }
}

// `count` options beside the installed system's Boot0000, numbered from 0001,
// naming loaders that are not on the disk; Boot0000 stays first, so the boot
// ends on it as before.
void AddBootOptions(Scenario& scenario, UINT32 count) {
  std::vector<UINT16> order{0};
  for (UINT32 i = 1; i <= count; ++i) {
    const std::u16string path = std::u16string(kPartition) + u"/\\EFI\\other\\loader" + Hex4(i) + u".efi";
    scenario.AddLoadOption(u"Boot" + Hex4(i), LOAD_OPTION_ACTIVE, u"Other " + Hex4(i), {path});
    order.push_back(static_cast<UINT16>(i));
  }
  scenario.AddVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, 7, Uint16ListBytes(order));
}

// A driver that installs `count` handles, each with a vendor hardware path of
// its own and a protocol no other driver knows: devices the boot manager
// walks and connects but never boots.
void AddHandles(Scenario& scenario, UINT32 count) {
  struct VendorPath {
    EFI_DEVICE_PATH_PROTOCOL header;
    EFI_GUID guid;
    UINT32 index;
    EFI_DEVICE_PATH_PROTOCOL end;
  } __attribute__((packed));
  auto paths = std::make_shared<std::vector<VendorPath>>(count);
  board::FirmwareFile file;
  file.name = kBenchDriverFile;
  file.kind = board::FirmwareFileKind::Driver;
  file.program = "bench-handles";
  file.ui_name = "BenchHandles";
  scenario.board.firmware_files.push_back(file);
  CustomProgram program;
  program.kind = ImageKind::BootServiceDriver;
  program.entry = [paths](EFI_HANDLE, EFI_SYSTEM_TABLE* system_table) -> EFI_STATUS {
    for (UINT32 i = 0; i < paths->size(); ++i) {
      VendorPath& p = (*paths)[i];
      p.header = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VendorPath) - 4, 0}};
      p.guid = kBenchProtocolGuid;
      p.index = i;
      p.end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
      // One protocol at a time: InstallMultipleProtocolInterfaces would
      // search every handle for the same path first, a cost of building
      // this fixture and not of the boot.
      EFI_HANDLE handle = nullptr;
      EFI_BOOT_SERVICES* bs = system_table->BootServices;
      EFI_STATUS status = bs->InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                       EFI_NATIVE_INTERFACE, &p);
      if (status == EFI_SUCCESS)
        status = bs->InstallProtocolInterface(&handle, &kBenchProtocolGuid, EFI_NATIVE_INTERFACE, nullptr);
      if (status != EFI_SUCCESS) return status;
    }
    return EFI_SUCCESS;
  };
  scenario.custom_programs["bench-handles"] = program;
}

}  // namespace

const std::vector<std::string>& BenchKinds() {
  static const std::vector<std::string> kinds{"reference", "variables", "options", "handles", "s4"};
  return kinds;
}

Scenario BenchScenario(const BenchCase& bench, const std::string& reference_board) {
  Scenario scenario;
  if (bench.kind == "reference") {
    // A first boot from an empty store, and the boot after it.
    scenario = FromFile(reference_board, "first-boot.json");
    scenario.SetBootCount(2);
  } else {
    // The installed system's store; the second boot is the one measured.
    // No pictures: the recorder's cost follows the virtual time a boot
    // takes, a picture more or fewer as that time falls on its ticks, and
    // would hide what the additions cost.
    scenario = FromFile(reference_board, "installed-os.json");
    scenario.SetBootCount(2);
    scenario.pictures = false;
    if (bench.kind == "variables") {
      AddVariables(scenario, bench.size);
    } else if (bench.kind == "options") {
      AddBootOptions(scenario, bench.size);
    } else if (bench.kind == "handles") {
      AddHandles(scenario, bench.size);
    } else if (bench.kind == "s4") {
      // Two full walks, then a resume from hibernation.
      AddVariables(scenario, bench.size);
      scenario.Boot(2).boot_mode = BOOT_ON_S4_RESUME;
    } else {
      throw std::invalid_argument("unknown case " + bench.kind);
    }
  }
  Unlimit(scenario);
  return scenario;
}

}  // namespace emulator
