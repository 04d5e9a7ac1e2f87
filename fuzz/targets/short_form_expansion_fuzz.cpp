// Short-form expansion over the reference board's devices: a boot option's
// path (a hard-drive partition, a USB class or WWID, a firmware-volume file,
// or anything else) expanded into the full paths of the devices it names.
//
// Input: | device path bytes... |
#include <vector>

#include "devices/device_matching.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/reference_board_platform.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::ReferenceBoardPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const std::vector<uint8_t> bytes = input.TakeRest();
  const auto* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
  // The expansion is given paths of parsed options, which are whole.
  if (!bytes.empty() && IsValidDevicePath(path, bytes.size())) {
    EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
    UINTN count = 0;
    if (ExpandShortFormDevicePath(path, &paths, &count) == EFI_SUCCESS) {
      if (count == 0 || paths == nullptr || PackedDevicePathsSize(paths, count) == 0) __builtin_trap();
    }
    ReleasePool(paths);
    ReleasePool(ExpandOrDuplicateDevicePath(path));
  }
  platform.EndInput();
  return 0;
}
