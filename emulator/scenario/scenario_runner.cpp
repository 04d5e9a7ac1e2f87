/*
 * Runs the boots of a scenario in sequence and gathers what each left behind. RunScenario builds
 * the first variable store, then lets RunBoots carry the store from boot to boot. Within a boot,
 * SessionHost passes the store and the named outputs between RunScenarioBoot and the session.
 * Afterwards FromResult turns those outputs back into a ScenarioBoot, so the names and text
 * formats must agree on both sides.
 */
#include "emulator/scenario/scenario_runner.h"

#include <cstdlib>
#include <stdexcept>

#include "emulator/runtime/boot_runner.h"
#include "emulator/runtime/variable_dump.h"
#include "emulator/scenario/boot_host.h"
#include "emulator/scenario/scenario_boot.h"
#include "emulator/scenario/started_images.h"
#include "emulator/scenario/wide_text.h"
#include "emulator/services/setup_variables.h"

namespace emulator {
namespace {

// Maps the scenario's ends to the runner's coarser reasons. NoBds and BdsReturned both become Hang
// through the default case, which is why the exact name also travels as text in the end output.
BootEnd EndingOf(const BootOutcome& outcome) {
  BootEnd ending;
  ending.details = outcome.detail;
  ending.status = outcome.status;
  ending.reset_type = outcome.reset_type;
  switch (outcome.end) {
    case ScenarioEnd::HandedOver:
      ending.reason = BootEndReason::HandedOver;
      break;
    case ScenarioEnd::Reset:
      ending.reason = BootEndReason::Reset;
      break;
    case ScenarioEnd::Watchdog:
      ending.reason = BootEndReason::WatchdogReset;
      break;
    case ScenarioEnd::AttemptLimit:
      ending.reason = BootEndReason::Limit;
      break;
    default:
      ending.reason = BootEndReason::Hang;
      break;
  }
  return ending;
}

class SessionHost : public BootHost {
 public:
  explicit SessionHost(BootSession& session) : session_(session) {}
  UINT32 Index() const override { return session_.Index(); }
  VariableStore& Store() override { return session_.Store(); }
  void SetOutput(const std::string& name, std::span<const UINT8> bytes) override {
    session_.SetOutput(name, bytes);
  }
  // The end output has to be set before session_.End, which does not return. FromResult reads the
  // name and detail from this text but takes the status from the ending itself.
  [[noreturn]] void End(const BootOutcome& outcome) override {
    const std::string end = std::string(ScenarioEndName(outcome.end)) + "\n" + outcome.detail + "\n" +
                            StatusText(outcome.status) + "\n";
    session_.SetOutput(boot_output::kEnd, end);
    session_.End(EndingOf(outcome));
  }

 private:
  BootSession& session_;
};

// Splits at newlines. Empty lines inside the text are kept, so an empty detail still holds its
// place, but a final newline adds no extra line and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

ScenarioBoot FromResult(const BootResult& result, VariableStore before) {
  ScenarioBoot boot;
  boot.index = result.index;
  boot.store_before = std::move(before);
  boot.store_after = result.store;
  const std::vector<std::string> end = Lines(result.OutputText(boot_output::kEnd));
  // A missing end output or an unknown name leaves this empty, and the runner's own reason then
  // decides the end.
  std::optional<ScenarioEnd> reported = end.empty() ? std::nullopt : ScenarioEndFromName(end[0]);
  if (reported) {
    boot.end = *reported;
    boot.end_detail = end.size() > 1 ? end[1] : "";
    boot.end_status = result.ending.status;
  } else {
    // The boot did not end itself: its process died or was stopped.
    boot.end = result.ending.reason == BootEndReason::TimedOut ? ScenarioEnd::TimedOut : ScenarioEnd::Crashed;
    boot.end_detail = result.ending.details;
  }
  boot.boot_log = result.OutputText(boot_output::kBootLog);
  boot.variable_writes = Lines(result.OutputText(boot_output::kVariableWrites));
  boot.leak_report = result.OutputText(boot_output::kLeaks);
  for (const std::string& line : Lines(result.OutputText(boot_output::kCounts))) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const UINT64 value = std::strtoull(line.c_str() + space + 1, nullptr, 10);
    // The comparison covers the whole text before the space: for "allocations 120" the space is at
    // 11 and the value is read from 12.
    if (line.compare(0, space, "allocations") == 0) boot.allocations = value;
    if (line.compare(0, space, "variable-writes") == 0) boot.variable_write_calls = value;
    if (line.compare(0, space, "loop-passes") == 0) boot.loop_passes = value;
  }
  boot.leaks_at_second_loop_pass = result.OutputText(boot_output::kLeaksAtSecondLoopPass);
  boot.leaks_at_last_loop_pass = result.OutputText(boot_output::kLeaksAtLastLoopPass);
  boot.screen = result.OutputText(boot_output::kScreen);
  boot.transcript = result.OutputText(boot_output::kTranscript);
  boot.serial = result.OutputText(boot_output::kSerial);
  boot.data_hub = result.OutputText(boot_output::kDataHub);
  for (const std::string& line : Lines(result.OutputText(boot_output::kCounters))) {
    // Splits at the last space because counter names can contain spaces themselves, as in
    // "GetVariable of <name> <GUID>".
    const size_t space = line.rfind(' ');
    if (space != std::string::npos) boot.counters[line.substr(0, space)] = std::stoull(line.substr(space + 1));
  }
  if (auto it = result.outputs.find(boot_output::kStartedImages); it != result.outputs.end()) {
    if (auto images = DecodeStartedImages(it->second)) boot.started_images = std::move(*images);
  }
  if (auto it = result.outputs.find(boot_output::kSmbios); it != result.outputs.end())
    boot.smbios_dump = it->second;
  // Pictures and ACPI tables come in varying numbers, so they are recognised by prefix and keep
  // their full output name as key.
  for (const auto& [name, bytes] : result.outputs)
    if (name.rfind(boot_output::kPicturePrefix, 0) == 0)
      boot.pictures[name] = bytes;
    else if (name.rfind(boot_output::kAcpiPrefix, 0) == 0)
      boot.acpi_tables[name] = bytes;
  return boot;
}

}  // namespace

// Builds the store the first boot sees. A variable that is volatile or that the store refuses
// throws, so a scenario never runs with part of its variables missing.
VariableStore InitialStore(const Scenario& scenario) {
  VariableStore store(scenario.store_limits);
  // What the board's setup program left in flash; the scenario's own variables come after.
  if (scenario.board.setup_variables == "reference") StoreSetupVariables(store, ReferenceSetupVariables());
  for (const Variable& v : scenario.variables) {
    const std::string name = Ucs2ToUtf8(v.name);
    if (!v.NonVolatile())
      throw std::invalid_argument("variable " + name +
                                  " is volatile: no boot starts with volatile variables");
    const EFI_STATUS status = store.Set(v.name, v.guid, v.attributes, v.data);
    if (status != EFI_SUCCESS)
      throw std::invalid_argument("variable " + name + " " + GuidText(v.guid) +
                                  " is refused by the store: " + StatusText(status));
  }
  return store;
}

std::vector<ScenarioBoot> RunScenario(const Scenario& scenario) {
  // ParseScenario already ensures this for files; the check covers a Scenario built in code.
  if (scenario.boots.empty()) throw std::invalid_argument("a scenario has at least one boot");
  const VariableStore initial = InitialStore(scenario);
  BootRunSettings settings;
  settings.boots = static_cast<UINT32>(scenario.boots.size());
  settings.boot_timeout = scenario.limits.boot_timeout;
  // RunScenarioBoot does not return, so each boot leaves this function through SessionHost::End.
  const std::vector<BootResult> results = RunBoots(initial, settings, [&scenario](BootSession& session) {
    SessionHost host(session);
    RunScenarioBoot(scenario, host);
  });
  std::vector<ScenarioBoot> boots;
  for (size_t i = 0; i < results.size(); ++i) {
    // A boot's starting store is rebuilt from its predecessor: entry 0 uses the initial store,
    // entry 1 the store in results[0], and so on.
    VariableStore before = i == 0 ? initial.CopyForNextBoot() : results[i - 1].store.CopyForNextBoot();
    boots.push_back(FromResult(results[i], std::move(before)));
  }
  return boots;
}

}  // namespace emulator
