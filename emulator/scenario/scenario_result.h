// What one boot of a scenario left behind, as a test or a person reads it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/runtime/variable_store.h"

namespace emulator {

enum class ScenarioEnd {
  HandedOver,    // an image called ExitBootServices: the boot succeeded
  Reset,         // ResetSystem
  Watchdog,      // the watchdog timer expired
  Hang,          // virtual time or service calls ran out
  AttemptLimit,  // too many image starts
  NoBds,         // dispatching ended with no BDS architectural protocol: real firmware hangs there
  BdsReturned,   // BDS Entry returned: real firmware hangs there too
  Crashed,       // the boot's process died
  TimedOut,      // the boot took longer than its real-time limit
};
const char* ScenarioEndName(ScenarioEnd end);
std::optional<ScenarioEnd> ScenarioEndFromName(std::string_view name);

// One StartImage, as the boot recorded it.
struct StartedImage {
  std::string program;
  std::string parent;       // program name of the image that started it; "" for the DXE core
  std::string device_path;  // text of the loaded-image device path
  std::string file_path;    // text of EFI_LOADED_IMAGE_PROTOCOL.FilePath
  std::vector<UINT8> load_options;
  UINT64 time_us = 0;     // virtual time of the start
  bool finished = false;  // returned or called Exit
  EFI_STATUS status = EFI_SUCCESS;
};

// The names of the outputs a boot sends to the runner.
namespace boot_output {
inline constexpr char kEnd[] = "end";  // "<end name>\n<detail>\n<status>\n"
inline constexpr char kBootLog[] = "boot-log.txt";
inline constexpr char kStartedImages[] = "started-images";  // started_images.h format
inline constexpr char kVariableWrites[] = "variable-writes.txt";
inline constexpr char kLeaks[] = "leaks.txt";
inline constexpr char kCounts[] = "counts.txt";  // "allocations <n>\nvariable-writes <n>\nloop-passes <n>\n"
inline constexpr char kLeaksAtSecondLoopPass[] = "leaks-at-second-loop-pass.txt";
inline constexpr char kLeaksAtLastLoopPass[] = "leaks-at-last-loop-pass.txt";
inline constexpr char kScreen[] = "screen.txt";
inline constexpr char kTranscript[] = "transcript.txt";
inline constexpr char kSerial[] = "serial.txt";  // the bytes sent out of COM1
inline constexpr char kSmbios[] = "smbios.bin";
inline constexpr char kDataHub[] = "datahub.txt";
inline constexpr char kCounters[] = "counters.txt";  // "<name> <count>" lines
inline constexpr char kAcpiPrefix[] = "acpi-";        // acpi-<signature>.dat, as iasl -d reads them
inline constexpr char kPicturePrefix[] = "picture-";  // picture-<n>-at-<virtual ms>ms.png
}  // namespace boot_output

struct ScenarioBoot {
  UINT32 index = 0;
  ScenarioEnd end = ScenarioEnd::Crashed;
  std::string end_detail;
  EFI_STATUS end_status = EFI_SUCCESS;  // the reset status, the watchdog code
  std::string boot_log;
  std::vector<StartedImage> started_images;
  std::vector<std::string> variable_writes;
  std::string screen;                                     // the text grid at the end
  std::string transcript;                                 // everything written to the consoles
  std::string serial;                                     // the bytes sent out of the serial port
  std::map<std::string, std::vector<UINT8>> pictures;     // file name -> PNG
  std::map<std::string, std::vector<UINT8>> acpi_tables;  // file name -> table
  VariableStore store_before;
  VariableStore store_after;
  std::string leak_report;
  // Allocation attempts and SetVariable calls from the start of the DXE
  // dispatch to the end of the boot: how far a fault sweep has to count.
  UINT64 allocations = 0;
  UINT64 variable_write_calls = 0;
  // Boot-loop passes begun, and the leak report (as leak_report) at the
  // start of the second pass (empty without one) and of the last pass
  // begun: the pool the drivers hold between passes.
  UINT64 loop_passes = 0;
  std::string leaks_at_second_loop_pass;
  std::string leaks_at_last_loop_pass;
  std::optional<std::vector<UINT8>> smbios_dump;  // dmidecode --from-dump form, when SMBIOS was published
  std::string data_hub;                           // the data-hub records, decoded
  // Service calls of the boot by UEFI name ("LocateHandleBuffer",
  // "AllocatedBytes", ...), with the variable services counted at the store
  // ("GetVariable", "SetVariable", "GetNextVariableName", and "GetVariable of
  // <name> <GUID>" for each variable read).
  std::map<std::string, UINT64> counters;

  // The first started image of `program`; null when it did not start.
  const StartedImage* Started(std::string_view program) const;
};

}  // namespace emulator
