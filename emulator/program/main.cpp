// bootemu: boots a described board on the emulated platform and shows what a
// person would see: the text screen at the end of each boot and a summary,
// with the boot log, pictures, variable stores, leak report and SMBIOS dump
// written to the output folder.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "emulator/program/boot_output_files.h"
#include "emulator/program/program_arguments.h"
#include "emulator/scenario/board_file.h"
#include "emulator/scenario/json_reader.h"
#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/scenario_runner.h"

namespace {

emulator::Scenario LoadScenario(const emulator::ProgramArguments& arguments) {
  const std::string board = arguments.board.empty() ? BOOTEMU_REFERENCE_BOARD : arguments.board;
  if (!arguments.scenario.empty())
    return emulator::ReadScenarioFile(arguments.scenario, arguments.board, BOOTEMU_REFERENCE_BOARD);
  // A board folder's own first boot, when it has one.
  const std::filesystem::path first_boot = std::filesystem::path(board) / "scenarios" / "first-boot.json";
  std::error_code error;
  if (std::filesystem::is_directory(board, error) && std::filesystem::is_regular_file(first_boot, error))
    return emulator::ReadScenarioFile(first_boot.string(), board);
  return emulator::FirstBootScenario(emulator::ReadBoardFile(emulator::BoardFilePath(board)));
}

int Run(const emulator::ProgramArguments& arguments) {
  emulator::Scenario scenario = LoadScenario(arguments);
  if (arguments.boots) scenario.SetBootCount(*arguments.boots);
  std::printf("Booting board \"%s\", scenario \"%s\", %zu boot(s)\n", scenario.board.name.c_str(),
              scenario.name.c_str(), scenario.BootCount());
  const std::vector<emulator::ScenarioBoot> boots = emulator::RunScenario(scenario);
  for (const emulator::ScenarioBoot& boot : boots) {
    std::printf("\n===== screen at the end of boot %u =====\n%s", boot.index + 1,
                boot.screen.empty() ? "(nothing was written to the screen)\n" : boot.screen.c_str());
    if (!boot.screen.empty() && boot.screen.back() != '\n') std::printf("\n");
    std::printf("===== summary =====\n%s", emulator::BootSummary(boot).c_str());
    emulator::WriteBootOutputs(arguments.out, boot);
  }
  std::printf("\nOutputs written to %s/\n", arguments.out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const emulator::ProgramArguments arguments =
        emulator::ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.help) {
      std::fputs(emulator::ProgramUsage(), stdout);
      return 0;
    }
    return Run(arguments);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "bootemu: %s\n%s", error.what(), emulator::ProgramUsage());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bootemu: %s\n", error.what());
    return 1;
  }
}
