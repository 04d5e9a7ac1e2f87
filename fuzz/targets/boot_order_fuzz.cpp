// "BootNext", "BootOrder" and "DriverOrder" with the options they name, as
// the boot loop takes them: the option lists built from the store, then
// the driver options started and the BootNext and BootOrder options tried
// (no device on this platform holds an image, so every attempt fails and
// the loop goes on, as it does on a machine whose disks are gone).
//
// Input: variable records (fuzz_input.h) whose kind picks the variable:
//   0 Boot####, 1 Driver####, 2 "BootNext", 3 "BootOrder", 4 "DriverOrder"
#include "core/console_device_tasks.h"
#include "fuzz/support/boot_manager_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  constexpr fuzz::RecordVariable kKinds[] = {
      {"Boot", true}, {"Driver", true}, {"BootNext", false}, {"BootOrder", false}, {"DriverOrder", false}};
  fuzz::LoadOptionsFromRecords(input, kKinds);
  ConnectDrivers(nullptr, 0);
  BootNext(nullptr, 0);
  BootOrder(nullptr, 0);
  test_support::ReleaseDriverLists();
  platform.EndInput();
  return 0;
}
