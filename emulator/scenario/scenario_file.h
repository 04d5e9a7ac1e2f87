// Scenarios in files (boards/<board>/scenarios/*.json).
//
// {
//   "name": "second-boot",
//   "description": "text for people",
//   "board": "..",                      // folder or file, relative to this file; or an inline board object
//   "variables": [
//     {"name": "Timeout", "guid": "global", "attributes": "NV+BS+RT", "u16": 5},
//     {"name": "BootOrder", "u16": [1, 2]},
//     {"name": "Boot0001", "load_option": {"attributes": 1, "description": "OS", "optional_data": "01 02",
//       "device_paths": ["PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"]}},
//     {"name": "ConIn", "device_path": "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)"},
//     {"name": "PlatformLang", "ascii": "en-US"},  {"name": "Lang", "text": "wide"},
//     {"name": "System", "guid": "...", "hex": "00 01 ..."}, {"name": "X", "u8": 1}, {"name": "Y", "u32": 7}
//   ],
//   "store_limits": {"max_variable_size": 65536, "non_volatile_size": 262144, "volatile_size": 262144},
//   "boot_mode": "BOOT_ON_S4_RESUME",     // or a number
//   "hobs": [ {"guid": "...", "hex": "..."} ],
//   "programs": { "osloader": {"action": "hand-over" | "return" | "reset", "status": "EFI_SUCCESS"} },
//   "protocols": { "StatusCode": {"status": "EFI_DEVICE_ERROR"},        // see hook_behaviours.h
//                  "Milestone": {"query.11": "override", "replace.11": "EFI_SUCCESS"},
//                  "SplashLogo": {"status": "EFI_NOT_FOUND"} },         // read by the protocol it names
//   "firmware_files": [ ...as in a board, added to the board's... ],
//   "boots": 2,                           // or one object per boot:
//   "boots": [ {}, {"boot_mode": "...", "hobs": [...], "programs": {...},
//                   "capsules": [ {"guid": "...", "flags": "0x50000", "hex": "payload"} ],
//                   "keys": [ {"time_ms": 500, "key": "F2"},
//                             {"time_ms": 900, "char": "y", "keyboard": "ps2" | "usb" | "serial"},
//                             {"time_ms": 950, "scan": "0x17", "shift": "0x80000002"} ]} ],
//   "limits": {"time_ms": 600000, "service_calls": 500000, "boot_attempts": 1000, "wall_ms": 60000}
// }
//
// Variable attributes default to 7 (NV+BS+RT) and the GUID to the global one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emulator/scenario/scenario.h"

namespace emulator {

struct ScenarioSource {
  std::string file;            // "" for text given directly
  std::string board_override;  // a board folder or file that replaces the scenario's own
  std::string default_board;   // the board of a scenario that names none
};

// Throw ScenarioFileError. A scenario that names no board, with no
// override and no default board, is an error.
Scenario ParseScenario(std::string_view text, const std::string& source, const ScenarioSource& where);
Scenario ReadScenarioFile(const std::string& file, const std::string& board_override = "",
                          const std::string& default_board = "");

// A scenario of one boot on `board`, with an empty store: a first boot.
Scenario FirstBootScenario(BoardDescription board);

// "BOOT_ON_S4_RESUME" -> 5; nothing for an unknown name.
std::optional<UINT32> BootModeFromName(std::string_view name);
const char* BootModeName(UINT32 mode);  // "" when it has no name
// "F2" -> 0x0C, "Esc" -> 0x17; nothing for an unknown name.
std::optional<UINT16> ScanCodeFromName(std::string_view name);

}  // namespace emulator
