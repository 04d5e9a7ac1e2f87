// The start of a boot over a variable store filled from the input: the
// essential-variable walk, the Boot#### and Driver#### lists, the order
// variables pruned to them, and the hotkeys of the Key#### variables.
//
// Input: variable records (fuzz_input.h) whose kind picks the variable:
//   0 Boot####, 1 Driver####, 2 Key####, 3 "BootOrder", 4 "DriverOrder"
#include "fuzz/support/boot_manager_platform.h"
#include "hotkeys/hotkey_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  constexpr fuzz::RecordVariable kKinds[] = {
      {"Boot", true}, {"Driver", true}, {"Key", true}, {"BootOrder", false}, {"DriverOrder", false}};
  fuzz::LoadOptionsFromRecords(input, kKinds);
  InitializeHotKey(nullptr);
  test_support::ReleaseDriverLists();
  platform.EndInput();
  return 0;
}
