// A scenario: a board, what its flash and its PEI phase hand to DXE, what
// the person at the keyboard does, how the programs on its disks behave, and
// how many boots to play.
//
//   emulator::Scenario scenario;
//   scenario.board = ReadBoardFile("boards/reference/board.json");
//   scenario.AddLoadOption(u"Boot0001", LOAD_OPTION_ACTIVE, u"OS", {u"PciRoot(0x0)/..."});
//   scenario.AddVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, 7, Uint16ListBytes({1}));
//   scenario.Boot(1).boot_mode = BOOT_ON_S4_RESUME;   // also makes it two boots
//   scenario.Boot(0).keys.push_back({.time_ms = 500, .scan_code = SCAN_F2});
//   std::vector<ScenarioBoot> boots = RunScenario(scenario);
//
// Everything given for the scenario as a whole holds for every boot; a
// BootSetup adds what holds for one boot only.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/core/image_services.h"
#include "emulator/runtime/variable_store.h"
#include "emulator/scenario/board_description.h"
#include "emulator/scenario/protocol_behaviour.h"
#include "uefi/hob.h"

namespace emulator {

struct GuidHob {
  EFI_GUID name{};
  std::vector<UINT8> data;
};

// A capsule in memory, as the capsule HOB points at it: EFI_CAPSULE_HEADER
// and the payload.
struct CapsuleImage {
  std::vector<UINT8> bytes;
};
// The bytes of a capsule with a header made from `guid` and `flags`.
CapsuleImage MakeCapsule(const EFI_GUID& guid, UINT32 flags, std::span<const UINT8> payload);

// One key stroke, arriving at `time_ms` of virtual time after the boot started.
struct ScriptedKey {
  UINT64 time_ms = 0;
  UINT16 scan_code = 0;     // EFI_INPUT_KEY.ScanCode (SCAN_F2 is 0x0C)
  CHAR16 unicode_char = 0;  // EFI_INPUT_KEY.UnicodeChar
  UINT32 shift_state = 0;   // EFI_KEY_STATE.KeyShiftState (0: not reported)
  UINT8 toggle_state = 0;   // EFI_KEY_STATE.KeyToggleState
  std::string keyboard;     // "ps2", "usb", "serial"; "" for the first keyboard of the board
};

// What an emulated program does once it has recorded how it was started.
enum class ProgramAction {
  HandOver,  // takes the machine: GetMemoryMap, then ExitBootServices
  Return,    // returns `status` to whoever started it
  Reset,     // calls ResetSystem (cold, `status`)
};
struct ProgramBehaviour {
  ProgramAction action = ProgramAction::Return;
  EFI_STATUS status = EFI_SUCCESS;
};
// An OS loader ("osloader") hands over; every other program returns success.
ProgramBehaviour DefaultProgramBehaviour(const std::string& program);

// A program written in C++, for tests that need an image of their own (a
// driver that records something, a loader that checks its load options).
struct CustomProgram {
  ProgramEntry entry;
  ImageKind kind = ImageKind::Application;
};

// Faults of one boot, counted from the start of the DXE dispatch: what the
// emulator sets up before the drivers run is not counted.
struct BootFaults {
  std::optional<UINT64> fail_allocation;        // the n-th AllocatePool or AllocatePages fails (1 = the first)
  std::optional<UINT64> store_full_from_write;  // from the n-th SetVariable on, writes that store data fail
};

struct BootSetup {
  std::optional<UINT32> boot_mode;  // the scenario's boot mode when absent
  std::vector<GuidHob> hobs;        // after the scenario's own
  std::vector<CapsuleImage> capsules;
  std::vector<ScriptedKey> keys;
  std::map<std::string, ProgramBehaviour> programs;  // over the scenario's
  BootFaults faults;
};

// Every service call takes a microsecond of virtual time, so a boot that
// polls without waiting (a boot loop with nothing to boot) reaches the call
// limit long before the time limit; waits (Stall, timers) move the clock
// without calls.
struct ScenarioLimits {
  UINT64 max_time_ms = 600'000;  // virtual time per boot
  UINT64 max_service_calls = 500'000;
  UINT64 max_boot_attempts = 1000;                 // image starts per boot
  UINT64 max_loop_passes = 0;  // boot-loop passes per boot, 0 for no limit; ends the boot as a hang
  std::chrono::milliseconds boot_timeout{60'000};  // real time per boot, against hangs of the emulator itself
};

struct Scenario {
  std::string name;
  BoardDescription board;
  std::vector<Variable> variables;  // the store of the first boot, in store order
  VariableStoreLimits store_limits;
  UINT32 boot_mode = BOOT_WITH_FULL_CONFIGURATION;
  std::vector<GuidHob> hobs;
  std::map<std::string, ProgramBehaviour> programs;
  std::map<std::string, CustomProgram> custom_programs;  // over every program of the same name
  ProtocolBehaviours behaviours;
  std::vector<BootSetup> boots{1};  // one entry per boot
  ScenarioLimits limits;
  // Frame-buffer pictures while the boots run; copying the frame buffer
  // every few milliseconds is most of a boot's cost, so a test that plays
  // many boots and looks at none turns them off.
  bool pictures = true;

  Scenario& AddVariable(std::u16string name, const EFI_GUID& guid, UINT32 attributes,
                        std::vector<UINT8> data);
  // A global variable holding a wide string with its terminator.
  Scenario& AddWideStringVariable(std::u16string name, std::u16string_view text, UINT32 attributes = 7);
  // A Boot#### or Driver#### variable (global GUID, attributes 7); the
  // device paths are texts. Throws std::invalid_argument when one does not convert.
  Scenario& AddLoadOption(std::u16string name, UINT32 attributes, std::u16string_view description,
                          const std::vector<std::u16string>& device_paths,
                          std::span<const UINT8> optional_data = {});

  // The setup of boot `index`; the scenario grows to index + 1 boots.
  BootSetup& Boot(size_t index);
  size_t BootCount() const { return boots.size(); }
  // Keeps the first `count` boots, or adds boots with nothing of their own.
  void SetBootCount(size_t count);

  UINT32 BootModeOf(size_t index) const;
  ProgramBehaviour ProgramBehaviourOf(size_t index, const std::string& program) const;
};

}  // namespace emulator
