// "BootNext", "BootOrder" and "DriverOrder" with the options they name, as
// the boot loop takes them: the option lists built from the store, then
// the driver options started and the BootNext and BootOrder options tried
// (no device on this platform holds an image, so every attempt fails and
// the loop goes on, as it does on a machine whose disks are gone).
//
// Input: variable records (fuzz_input.h) whose kind picks the variable:
//   0 Boot####, 1 Driver####, 2 "BootNext", 3 "BootOrder", 4 "DriverOrder"
#include <cstdio>
#include <string>

#include "core/console_device_tasks.h"
#include "devices/platform_boot_configuration.h"
#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "options/essential_variables.h"
#include "options/load_option_lists.h"

namespace {

std::u16string NumberedName(const char* prefix, uint16_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%04X", prefix, number);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

void StoreRecord(fuzz::FuzzPlatform& platform, const fuzz::VariableRecord& record) {
  switch (record.kind % 5) {
    case 0:
      platform.SetGlobalVariable(NumberedName("Boot", record.number), record.value);
      break;
    case 1:
      platform.SetGlobalVariable(NumberedName("Driver", record.number), record.value);
      break;
    case 2:
      platform.SetGlobalVariable(u"BootNext", record.value);
      break;
    case 3:
      platform.SetGlobalVariable(u"BootOrder", record.value);
      break;
    case 4:
      platform.SetGlobalVariable(u"DriverOrder", record.value);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  for (unsigned count = 0; !input.Empty() && count < 16; ++count)
    StoreRecord(platform, fuzz::TakeVariableRecord(input));

  ReadPlatformBootConfiguration();
  DiscoverBmEssentialVariable();
  InitializeLoadOptions();
  ConnectDrivers(nullptr, 0);
  BootNext(nullptr, 0);
  BootOrder(nullptr, 0);
  fuzz::ReleaseBootManagerLists();
  platform.EndInput();
  return 0;
}
