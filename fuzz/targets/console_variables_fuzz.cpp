// "ConIn", "ConOut" and "ErrOut" as the operating system may have left them:
// every instance connected (none connects on this platform, so each is
// removed and the variable rewritten), then a path from the input added to
// and removed from each.
//
// Input: | value size (2) | console variable value | path bytes... |
#include <vector>

#include "console/console_variables.h"
#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "lib/device_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const std::vector<uint8_t> value = input.TakeBytes(input.TakeU16());
  const std::vector<uint8_t> path = input.TakeRest();
  // The callers add paths of devices, which are whole.
  const bool pathWhole =
      !path.empty() &&
      IsValidDevicePath(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), path.size());
  const auto* devicePath = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data());
  for (const CHAR16* name : {u"ConIn", u"ConOut", u"ErrOut"}) {
    platform.SetGlobalVariable(name, value);
    ConnectConsoleDevices(name);
    platform.SetGlobalVariable(name, value);
    if (pathWhole) {
      AddConsoleDevicePath(name, devicePath);
      RemoveConsoleDevicePath(name, devicePath);
    }
  }
  platform.EndInput();
  return 0;
}
