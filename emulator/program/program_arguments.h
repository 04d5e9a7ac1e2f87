// The command line of bootemu:
//
//   bootemu [--board DIR|FILE] [--scenario FILE] [--boots N] [--out DIR]
//
// Without --board the scenario's own board, or the reference board for a
// scenario that names none; without --scenario the board's
// scenarios/first-boot.json, or a plain first boot when it has none; --boots
// changes the number of boots the scenario plays; --out names the folder the
// outputs go to (out/ by default).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace emulator {

struct ProgramArguments {
  std::string board;     // "" for the default board
  std::string scenario;  // "" for the default scenario
  std::optional<unsigned> boots;
  std::string out = "out";
  bool help = false;
};

// Throws std::invalid_argument with a message for the user.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);
const char* ProgramUsage();

}  // namespace emulator
