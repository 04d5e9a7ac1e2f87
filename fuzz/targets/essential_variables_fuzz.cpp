// "BmEssentialVariableNames" on a resume from hibernation: the saved
// numbers read back and each named variable loaded, or, when the value is
// unreadable, the full walk of the store that saves the names again.
//
// Input: | saved-names size (2) | saved names | variable records (fuzz_input.h):
//   kind 0 Boot####, 1 Key####, 2 Driver####, others a variable of another name |
#include "core/bds_entry.h"
#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "options/essential_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const std::vector<uint8_t> names = input.TakeBytes(input.TakeU16());
  platform.Variables().Set(u"BmEssentialVariableNames", BOOT_MANAGER_VARIABLE_GUID, 7, names);
  constexpr fuzz::RecordVariable kKinds[] = {
      {"Boot", true}, {"Key", true}, {"Driver", true}, {"Bootx", true}};
  platform.StoreVariableRecords(input, kKinds);

  mBootMode = BOOT_ON_S4_RESUME;
  DiscoverBmEssentialVariable();
  EssentialVariableRecord* head = nullptr;
  GetEssentialVariableList(&head);
  for (const EssentialVariableRecord* r = head; r != nullptr; r = r->Next)
    if (r->Kind > kEssentialDriver || (r->DataSize != 0 && r->Data == nullptr)) __builtin_trap();
  test_support::ReleaseDriverLists();
  platform.EndInput();
  return 0;
}
