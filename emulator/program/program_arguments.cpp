/*
 * Turns the words after the program name into ProgramArguments, or throws std::invalid_argument,
 * which main prints together with the ProgramUsage text. Options that are not given keep the
 * defaults of the struct.
 */
#include "emulator/program/program_arguments.h"

#include <stdexcept>

namespace emulator {

const char* ProgramUsage() {
  return "usage: bootemu [--board DIR|FILE] [--scenario FILE] [--boots N] [--out DIR]\n"
         "  --board     board folder (holding board.json) or board file; default: the reference board\n"
         "  --scenario  scenario file; default: the board's scenarios/first-boot.json\n"
         "  --boots     number of boots to play, 1 to 64; default: as the scenario says\n"
         "  --out       folder for the outputs; default: out\n";
}

ProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
  ProgramArguments parsed;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--help" || option == "-h") {
      // Parsing goes on, so a wrong option after --help still throws.
      parsed.help = true;
      continue;
    }
    if (option != "--board" && option != "--scenario" && option != "--boots" && option != "--out")
      throw std::invalid_argument("unknown argument \"" + option + "\"");
    if (i + 1 == arguments.size() || arguments[i + 1].empty())
      throw std::invalid_argument(option + " needs a value");
    // Steps over the value so that the loop does not take it for an option. An option given twice
    // keeps its last value.
    const std::string& value = arguments[++i];
    if (option == "--board") parsed.board = value;
    if (option == "--scenario") parsed.scenario = value;
    if (option == "--out") parsed.out = value;
    if (option == "--boots") {
      // The length and digit tests come first, so std::stoul can neither fail nor overflow. "08"
      // gives 8, while "064" is refused for its length.
      if (value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(value) < 1 || std::stoul(value) > 64)
        throw std::invalid_argument("--boots takes a number from 1 to 64, not \"" + value + "\"");
      parsed.boots = static_cast<unsigned>(std::stoul(value));
    }
  }
  return parsed;
}

}  // namespace emulator
