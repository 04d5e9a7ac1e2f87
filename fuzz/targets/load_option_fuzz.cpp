// ParseLoadOption on a Boot#### value, and what is done with a record that
// parsed: its image rebuilt (instance ends become entire ends), parsed
// again, and compared.
//
// Input: | option type (1) | EFI_LOAD_OPTION bytes... |
#include <vector>

#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "options/load_option.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const UINT64 type = input.TakeByte() & 1;
  // A buffer of exactly the value's size, so that a read past it is caught.
  const std::vector<uint8_t> value = input.TakeRest();
  LoadOptionRecord* record = nullptr;
  if (ParseLoadOption(value.size(), value.empty() ? nullptr : value.data(), 1, type, &record) ==
      EFI_SUCCESS) {
    if (record->ImageSize != value.size()) __builtin_trap();
    if (BuildLoadOptionImage(record) == EFI_SUCCESS) {
      if (record->ImageSize != value.size()) __builtin_trap();
      LoadOptionRecord* again = nullptr;
      if (ParseLoadOption(record->ImageSize, record->Image, 1, type, &again) == EFI_SUCCESS) {
        (void)LoadOptionsEqual(record, again);
        FreeLoadOptionRecord(again);
      }
    }
    FreeLoadOptionRecord(record);
  }
  platform.EndInput();
  return 0;
}
