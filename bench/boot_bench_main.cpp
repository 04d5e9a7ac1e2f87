// bootbench: plays one benchmark case and prints, per boot, how it ended and
// the platform calls it made, one tab-separated line each:
//
//   end     <boot> <end name>
//   count   <boot> <service name> <count>   (and StoreSizeAtStart: the variables the boot found)
//
//   bootbench --case reference|variables|options|handles|s4 [--size N]
//
// Every boot runs in its own process, so under `valgrind --tool=callgrind`
// each boot leaves its own profile.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_scenarios.h"
#include "emulator/scenario/scenario_runner.h"

namespace {

emulator::BenchCase ParseArguments(const std::vector<std::string>& args) {
  emulator::BenchCase bench;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--case")
      bench.kind = args[i + 1];
    else if (args[i] == "--size")
      bench.size = static_cast<UINT32>(std::stoul(args[i + 1]));
    else
      throw std::invalid_argument("unknown argument " + args[i]);
  }
  if (args.size() % 2 != 0 || bench.kind.empty())
    throw std::invalid_argument("usage: bootbench --case KIND [--size N]");
  return bench;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const emulator::BenchCase bench = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    const std::vector<emulator::ScenarioBoot> boots =
        emulator::RunScenario(emulator::BenchScenario(bench, BOOTBENCH_REFERENCE_BOARD));
    for (const emulator::ScenarioBoot& boot : boots) {
      std::printf("end\t%u\t%s\n", boot.index + 1, emulator::ScenarioEndName(boot.end));
      std::printf("count\t%u\tStoreSizeAtStart\t%zu\n", boot.index + 1, boot.store_before.Count());
      for (const auto& [name, count] : boot.counters)
        std::printf("count\t%u\t%s\t%llu\n", boot.index + 1, name.c_str(), static_cast<unsigned long long>(count));
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bootbench: %s\n", error.what());
    return 1;
  }
}
