// The scenarios `make bench` measures: the reference board's first and
// second boot, and the same board with many unrelated variables, many boot
// options or many handles, and an S4 resume after two full boots.
#pragma once

#include <string>
#include <vector>

#include "emulator/scenario/scenario.h"

namespace emulator {

struct BenchCase {
  std::string kind;  // "reference", "variables", "options", "handles", "s4"
  UINT32 size = 0;   // variables, boot options or handles added; unused for "reference"
};

// The scenario of a case; throws std::invalid_argument for an unknown kind.
// `reference_board` is the folder of the reference board.
Scenario BenchScenario(const BenchCase& bench, const std::string& reference_board);

// The kinds BenchScenario knows.
const std::vector<std::string>& BenchKinds();

}  // namespace emulator
