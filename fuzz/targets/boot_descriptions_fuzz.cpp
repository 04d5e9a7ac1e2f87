// The description builders over the reference board's devices: a whole
// path from the input (as a provider or a stored option gives it) described
// as an ATA, USB, floppy, BEV or network device, and an ATA model field
// from the input turned into text.
//
// Input: | ATA model field (40) | device path bytes... |
#include <vector>

#include "devices/boot_descriptions.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/reference_board_platform.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::ReferenceBoardPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  // Exactly the field's size, so that a read past it is caught.
  std::vector<uint8_t> model = input.TakeBytes(kAtaModelLength);
  model.resize(kAtaModelLength);
  ReleasePool(AtaModelToString(model.data()));
  const std::vector<uint8_t> bytes = input.TakeRest();
  const auto* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
  if (!bytes.empty() && IsValidDevicePath(path, bytes.size())) {
    for (auto describe :
         {DescribeAtaDevice, DescribeUsbDevice, DescribeIsaFloppy, DescribeBevDevice, DescribeNetworkDevice})
      ReleasePool(describe(path));
  }
  platform.EndInput();
  return 0;
}
