// The legacy BIOS's BBS table as the boot manager reads it: the entry count
// the legacy BIOS reports, the 69-byte entries, and the description strings
// their real-mode far pointers name anywhere in the first megabyte.
//
// Input: | reported count (2, LE) | entry count n (1) | n entries of 69 bytes |
//        | bytes for the string area at 0xC8000 | (the last 32 bytes of the
//        first megabyte take the input's tail as well, for strings at its top)
#include "emulator/legacy/csm_model.h"
#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "legacy/legacy_bios.h"
#include "lib/pool_memory.h"

namespace {

emulator::CsmModel& Csm() {
  static emulator::CsmModel* csm = [] {
    auto* model = new emulator::CsmModel();
    model->Install();
    return model;
  }();
  return *csm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  emulator::CsmModel& csm = Csm();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  csm.ReportBbsCount(input.TakeU16());
  const UINT8 entries = input.TakeByte();
  std::vector<UINT8> table(emulator::kBbsCapacity * BBS_TABLE_ENTRY_SIZE, 0);
  const std::vector<UINT8> given = input.TakeBytes(static_cast<size_t>(entries) * BBS_TABLE_ENTRY_SIZE);
  std::copy(given.begin(), given.end(), table.begin());
  csm.Low().Write(emulator::kBbsTableAddress, table);
  const std::vector<UINT8> strings = input.TakeBytes(0x1000);
  std::vector<UINT8> area(0x1000, 0);
  std::copy(strings.begin(), strings.end(), area.begin());
  csm.Low().Write(emulator::kDescriptionArea, area);
  std::vector<UINT8> top(32, 0);
  std::copy(strings.begin(), strings.begin() + std::min<size_t>(strings.size(), top.size()), top.begin());
  csm.Low().Write(emulator::kFirstMegabyteSize - 32, top);

  for (UINT16 i = 0; i < entries; ++i) {
    CHAR16* text = nullptr;
    GetBbsDescription(csm.BbsEntryBytes(i), &text);
    ReleasePool(text);
  }
  // Every slot of the device-path table is empty: the lookup walks the bounded count.
  const UINT8 end[] = {0x7F, 0xFF, 0x04, 0x00};
  UINT16 index = 0;
  UINT8* entry = nullptr;
  FindBbsEntryForDevicePath(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(end), &index, &entry);
  platform.EndInput();
  return 0;
}
