#include "emulator/scenario/scenario_boot.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/devices/png_image.h"
#include "emulator/hooks/boot_progress_provider.h"
#include "emulator/hooks/console_control.h"
#include "emulator/hooks/milestone_hook.h"
#include "emulator/hooks/performance_recorder.h"
#include "emulator/hooks/platform_console_provider.h"
#include "emulator/hooks/splash_logo_provider.h"
#include "emulator/hooks/status_code_listener.h"
#include "emulator/runtime/end_of_dxe_rules.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_dump.h"
#include "emulator/scenario/board_devices.h"
#include "emulator/scenario/emulated_programs.h"
#include "emulator/scenario/firmware_volume_files.h"
#include "emulator/scenario/hook_behaviours.h"
#include "emulator/scenario/platform_data_board.h"
#include "emulator/scenario/started_images.h"
#include "emulator/scenario/wide_text.h"
#include "emulator/services/acpi_platform_services.h"
#include "emulator/services/data_hub_text.h"
#include "emulator/services/dmidecode_dump.h"
#include "uefi/protocols/bds_arch.h"

namespace emulator {
namespace {

// Set just before the boot ends as a hang that the DXE phase itself found
// (no BDS, BDS returned); static because EndBoot skips the frames between.
std::optional<ScenarioEnd> dxe_hang;

// A variable by name and vendor. Reads are counted under it and turned into
// text only when the boot's counters are written: a read formats nothing.
struct VariableKey {
  std::u16string name;
  EFI_GUID guid;
  bool operator==(const VariableKey&) const = default;
};

struct VariableKeyHash {
  size_t operator()(const VariableKey& key) const {
    UINT64 halves[2];
    std::memcpy(halves, &key.guid, sizeof halves);
    return std::hash<std::u16string>{}(key.name) ^ std::hash<UINT64>{}(halves[0] ^ (halves[1] << 1));
  }
};

std::string PathText(const path_bytes::Bytes& path) {
  if (path.empty()) return "";
  auto text = DevicePathToText(path, false, true);
  return text ? Ucs2ToUtf8(*text) : "(malformed device path)";
}

std::vector<StartedImage> StartedImages(const ImageServices& images) {
  std::vector<StartedImage> started;
  for (const ImageStart& start : images.Starts()) {
    started.push_back({start.name, start.parent_name, PathText(start.device_path), PathText(start.file_path),
                       start.load_options, start.time / kTicksPerMicrosecond, start.finished, start.status});
  }
  return started;
}

BootOutcome OutcomeOf(const BootEnd& end) {
  BootOutcome outcome;
  outcome.detail = end.details;
  switch (end.reason) {
    case BootEndReason::HandedOver:
      outcome.end = ScenarioEnd::HandedOver;
      outcome.detail = "ExitBootServices by " + end.image;
      break;
    case BootEndReason::Reset:
      outcome.end = ScenarioEnd::Reset;
      outcome.status = end.status;
      outcome.reset_type = end.reset_type;
      break;
    case BootEndReason::WatchdogReset:
      outcome.end = ScenarioEnd::Watchdog;
      outcome.status = end.status;
      break;
    case BootEndReason::Limit:
      outcome.end = ScenarioEnd::AttemptLimit;
      break;
    case BootEndReason::Hang:
    case BootEndReason::Returned:
      outcome.end = dxe_hang.value_or(ScenarioEnd::Hang);
      break;
    case BootEndReason::Crashed:  // the runner's verdicts on a boot that did not end itself
      outcome.end = ScenarioEnd::Crashed;
      break;
    case BootEndReason::TimedOut:
      outcome.end = ScenarioEnd::TimedOut;
      break;
  }
  return outcome;
}

// The PNG bytes of a picture; libpng's writer takes a file, so the picture
// passes through a temporary one. Empty when it cannot be written.
std::vector<UINT8> PngBytes(const CapturedFrame& frame) {
  char path[] = "/tmp/bootemu-picture-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  std::vector<UINT8> bytes;
  if (WritePng(path, frame.pixels.data(), frame.width, frame.height, frame.width)) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(path);
  return bytes;
}

void SetText(BootHost& host, const std::string& name, const std::string& text) {
  host.SetOutput(name, std::span(reinterpret_cast<const UINT8*>(text.data()), text.size()));
}

// Everything the boot built; it lives until the host leaves the process.
class ScenarioBootRun {
 public:
  ScenarioBootRun(const Scenario& scenario, BootHost& host)
      : scenario_(scenario), host_(host), index_(host.Index()), runtime_(host.Store(), RuntimeSettings()) {}

  [[noreturn]] void Run() {
    platform_.SetLimits({.max_time = scenario_.limits.max_time_ms * kTicksPerMillisecond,
                         .max_service_calls = scenario_.limits.max_service_calls,
                         .max_image_starts = scenario_.limits.max_boot_attempts});
    SetUpRuntimeServices();
    SetUpHobs();
    CurrentProtocolBehaviours() = scenario_.behaviours;
    ApplyHookBehaviours(scenario_.behaviours, status_codes_, milestone_watch_);
    InstallDevicePathText();
    devices_.emplace(scenario_.board, scenario_.boots[index_].keys, scenario_.pictures);
    AddBoardToPlatformData(scenario_.board, platform_, platform_data_);
    if (scenario_.board.chipset == "reference" &&
        !acpi_.AddReferenceBoard(platform_, platform_data_.PciExpress()))
      platform_.Log().Append("board", "the reference ACPI table storage file cannot be read");
    RegisterScenarioPrograms(platform_.Images(), scenario_, index_, runtime_);
    ApplyEndOfDxeRules({.defer_outside_images = scenario_.board.end_of_dxe.defer_images,
                        .lock_global_names = scenario_.board.end_of_dxe.lock_global_variables},
                       platform_, host_.Store());
    platform_.Dxe().AddFirmwareVolume(BoardFirmwareVolume(scenario_.board));

    // What the emulator set up is not the drivers' to release, and its
    // allocations and writes are not counted by the faults of the boot.
    memory_mark_ = platform_.Memory().NextSequence();
    variable_mark_ = host_.Store().Counters();
    allocations_mark_ = platform_.Memory().AllocationAttempts();
    writes_mark_ = host_.Store().Counters().writes;
    InjectFaults(scenario_.boots[index_].faults);
    WatchBootLoopPasses();
    SetBootEndHandler([this](const BootEnd& end) { Finish(end); });
    RunDxePhase();
  }

 private:
  RuntimeServicesSettings RuntimeSettings() {
    RuntimeServicesSettings settings;
    settings.virtual_time_ns = [this] { return platform_.Clock().Now() * 100; };
    settings.on_service_call = [this] { platform_.ServiceCall("RuntimeServices"); };
    settings.reset = [](const ResetRequest& request) {
      EndBootByReset(request.type, request.status, Ucs2ToUtf8(request.text));
    };
    return settings;
  }

  void SetUpRuntimeServices() {
    // Until the variable driver of the firmware volume has run, as on real firmware.
    runtime_.SetVariableServicesAvailable(false);
    platform_.SetRuntimeServices(runtime_.Table());
    host_.Store().SetReadHook([this](std::u16string_view name, const EFI_GUID& guid) {
      ++variables_read_[VariableKey{std::u16string(name), guid}];
    });
    host_.Store().SetWriteHook([this](const VariableWrite& write) {
      variables_written_.insert(Ucs2ToUtf8(write.name) + " " + GuidText(write.guid));
      std::string text = WriteText(write);
      AppendBootLog("variable-write", text);
      variable_writes_ += text + "\n";
    });
  }

  void SetUpHobs() {
    HobList& hobs = platform_.Hobs();
    hobs.SetBootMode(scenario_.BootModeOf(index_));
    for (const GuidHob& hob : scenario_.hobs) hobs.AddGuidHob(hob.name, hob.data);
    const BootSetup& boot = scenario_.boots[index_];
    for (const GuidHob& hob : boot.hobs) hobs.AddGuidHob(hob.name, hob.data);
    // The capsules stay where the PEI phase left them: in memory the boot keeps.
    for (const CapsuleImage& capsule : boot.capsules) {
      capsules_.push_back(capsule.bytes);
      hobs.AddCapsule(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(capsules_.back().data()),
                      capsules_.back().size());
    }
  }

  void InstallDevicePathText() {
    SetDevicePathTextAllocator(&AllocatePool);
    EFI_HANDLE handle = nullptr;
    platform_.Handles().InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                                 EFI_NATIVE_INTERFACE, DevicePathToTextProtocol());
    platform_.Handles().InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                                 EFI_NATIVE_INTERFACE, DevicePathFromTextProtocol());
  }

  // The drivers' live pool at the start of the boot-loop passes: what a
  // test compares across passes, and the pool in use between two passes
  // of a boot that ended in the middle of one, holding what that pass holds.
  void WatchBootLoopPasses() {
    milestone_watch_.OnNotify(MILESTONE_BOOT_NEXT, MILESTONE_PHASE_BEFORE, [this](std::span<UINT8>) {
      const UINT64 limit = scenario_.limits.max_loop_passes;
      if (limit != 0 && loop_passes_ == limit) EndAsHang("boot-loop pass limit reached");
      ++loop_passes_;
      // Kept as the list and written out as text when the boot ends: a pass
      // copies the live pool, it formats none of it.
      leaks_at_last_pass_ = platform_.Memory().LiveAllocations(memory_mark_);
      if (loop_passes_ == 2) leaks_at_second_pass_ = leaks_at_last_pass_;
    });
  }

  void InjectFaults(const BootFaults& faults) {
    if (faults.fail_allocation) platform_.Memory().FailNthAllocation(*faults.fail_allocation);
    if (faults.store_full_from_write) host_.Store().ReportFullFromNthWrite(*faults.store_full_from_write);
  }

  // The end of the DXE core's work: dispatch, then hand over to BDS.
  [[noreturn]] void RunDxePhase() {
    platform_.Dxe().Dispatch();
    VOID* interface = nullptr;
    if (platform_.Handles().LocateProtocol(&EFI_BDS_ARCH_PROTOCOL_GUID, nullptr, &interface) != EFI_SUCCESS ||
        interface == nullptr) {
      dxe_hang = ScenarioEnd::NoBds;
      EndAsHang("no BDS architectural protocol after dispatch");
    }
    platform_.Log().Append("bds", "entering BDS");
    auto* bds = static_cast<EFI_BDS_ARCH_PROTOCOL*>(interface);
    bds->Entry(bds);
    dxe_hang = ScenarioEnd::BdsReturned;
    EndAsHang("BDS Entry returned");
  }

  [[noreturn]] static void EndAsHang(std::string details) {
    BootEnd end;
    end.reason = BootEndReason::Hang;
    end.details = std::move(details);
    EndBoot(std::move(end));
  }

  // Runs as the boot-end handler; the host leaves the process.
  void Finish(const BootEnd& end) {
    const BootOutcome outcome = OutcomeOf(end);
    SetText(host_, boot_output::kBootLog, platform_.Log().Text());
    const std::vector<UINT8> started = EncodeStartedImages(StartedImages(platform_.Images()));
    host_.SetOutput(boot_output::kStartedImages, started);
    SetText(host_, boot_output::kVariableWrites, variable_writes_);
    SetText(host_, boot_output::kLeaks, platform_.Memory().LeakReport(memory_mark_));
    SetText(host_, boot_output::kLeaksAtSecondLoopPass, MemoryServices::LeakReportText(leaks_at_second_pass_));
    SetText(host_, boot_output::kLeaksAtLastLoopPass, MemoryServices::LeakReportText(leaks_at_last_pass_));
    SetText(host_, boot_output::kCounts,
            "allocations " + std::to_string(platform_.Memory().AllocationAttempts() - allocations_mark_) +
                "\nvariable-writes " + std::to_string(host_.Store().Counters().writes - writes_mark_) +
                "\nloop-passes " + std::to_string(loop_passes_) + "\n");
    SetText(host_, boot_output::kScreen, devices_->ScreenText());
    SetText(host_, boot_output::kTranscript, devices_->Transcript());
    SetText(host_, boot_output::kSerial, devices_->SerialTranscript());
    const std::vector<CapturedFrame> pictures = devices_->Pictures();
    for (size_t i = 0; i < pictures.size(); ++i) {
      const UINT64 ms = pictures[i].time / kTicksPerMillisecond;
      const std::string name = std::string(boot_output::kPicturePrefix) + std::to_string(i + 1) + "-at-" +
                               std::to_string(ms) + "ms.png";
      host_.SetOutput(name, PngBytes(pictures[i]));
    }
    if (!platform_data_.Smbios().Structures().empty())
      host_.SetOutput(boot_output::kSmbios, DmidecodeDump(platform_data_.Smbios()));
    SetText(host_, boot_output::kDataHub,
            DescribeDataHubRecords(platform_data_.Hub(), &platform_data_.Hii()));
    SendAcpiTables();
    SetText(host_, boot_output::kCounters, CounterText());
    host_.End(outcome);
  }

  // The variable services are counted at the store, from the moment the
  // emulator's own setup was done.
  std::string CounterText() {
    std::map<std::string, UINT64> counts(platform_.Counters().All().begin(), platform_.Counters().All().end());
    const VariableCounters& now = host_.Store().Counters();
    counts["GetVariable"] = now.reads - variable_mark_.reads;
    counts["SetVariable"] = now.writes - variable_mark_.writes;
    counts["GetNextVariableName"] = now.name_walks - variable_mark_.name_walks;
    counts["DistinctVariablesRead"] = variables_read_.size();
    counts["DistinctVariablesWritten"] = variables_written_.size();
    for (const auto& [variable, reads] : variables_read_)
      counts["GetVariable of " + Ucs2ToUtf8(variable.name) + " " + GuidText(variable.guid)] = reads;
    std::string text;
    for (const auto& [name, count] : counts) text += name + " " + std::to_string(count) + "\n";
    return text;
  }

  // Each installed table as iasl reads it: "acpi-dsdt.dat", a second SSDT "acpi-ssdt2.dat".
  void SendAcpiTables() {
    if (acpi_.Acpi() == nullptr) return;
    std::map<std::string, int> seen;
    for (const InstalledAcpiTable& table : acpi_.Acpi()->Tables()) {
      if (table.bytes.size() < 4) continue;
      std::string name;
      for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(table.bytes[i]);
        name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
      }
      const int count = ++seen[name];
      if (count > 1) name += std::to_string(count);
      host_.SetOutput(std::string(boot_output::kAcpiPrefix) + name + ".dat", table.bytes);
    }
  }

  const Scenario& scenario_;
  BootHost& host_;
  size_t index_;
  Platform platform_;
  RuntimeServices runtime_;
  PlatformDataServices platform_data_;   // SMBIOS, data hub and HII, installed on platform_
  AcpiPlatformServices acpi_;            // ACPI support and table file, MP services
  std::optional<BoardDevices> devices_;  // built once the runtime services answer
  // The platform's recorders: measurements, status codes and every milestone
  // go to the boot log. The milestone watcher answers as a hook that takes
  // nothing over.
  PerformanceRecorder measurements_;
  StatusCodeListener status_codes_;
  MilestoneHook milestone_watch_{"platform"};
  // The board's console platform: told before each console is connected,
  // switching the screen to graphics for the splash logo, and drawing the
  // progress bar; each leaves its calls in the boot log.
  PlatformConsoleProvider platform_console_{"board"};
  ConsoleControl console_control_;
  SplashLogoProvider splash_logo_{{.name = "board logo"}};
  BootProgressProvider boot_progress_;
  std::vector<std::vector<UINT8>> capsules_;
  std::string variable_writes_;
  UINT64 memory_mark_ = 0;
  VariableCounters variable_mark_;
  // Each variable read in the boot with its number of reads, and each
  // variable written, as "<name> <GUID>".
  std::unordered_map<VariableKey, UINT64, VariableKeyHash> variables_read_;
  std::set<std::string> variables_written_;
  UINT64 allocations_mark_ = 0;
  UINT64 writes_mark_ = 0;
  UINT64 loop_passes_ = 0;
  std::vector<Allocation> leaks_at_second_pass_;
  std::vector<Allocation> leaks_at_last_pass_;
};

}  // namespace

void RunScenarioBoot(const Scenario& scenario, BootHost& host) {
  ScenarioBootRun run(scenario, host);
  run.Run();
}

}  // namespace emulator
