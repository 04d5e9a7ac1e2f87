// "OsIndications" and the "BiosSetup" option it may send the boot to, as the
// first pass of the boot loop takes them: the option lists built from the
// store, then the firmware-UI request taken (no device on this platform
// holds an image, so the setup attempt fails and the boot goes on).
//
// Input: variable records (fuzz_input.h) whose kind picks the variable:
//   0 Boot####, 1 "OsIndications", 2 "BiosSetup"
#include "core/os_indications.h"
#include "fuzz/support/boot_manager_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  constexpr fuzz::RecordVariable kKinds[] = {{"Boot", true}, {"OsIndications", false}, {"BiosSetup", false}};
  fuzz::LoadOptionsFromRecords(input, kKinds);
  BootFirmwareUiWhenRequested();
  test_support::ReleaseDriverLists();
  platform.EndInput();
  return 0;
}
