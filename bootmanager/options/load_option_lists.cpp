#include "options/load_option_lists.h"

#include "options/essential_variables.h"
#include "options/load_option_list.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {

EFI_STATUS InitializeLoadOptions() {
  EssentialVariableRecord* head = nullptr;
  GetEssentialVariableList(&head);
  // Pruning drops the order entries of options missing from the lists; it
  // runs only when the lists hold every stored option, since an option
  // missing for want of pool or a walk cut short still exists.
  bool listsComplete = EssentialVariableListComplete();
  for (const EssentialVariableRecord* r = head; r != nullptr; r = r->Next) {
    // Key#### records are the hotkeys' to build.
    if (r->Kind != kEssentialBoot && r->Kind != kEssentialDriver) continue;
    const UINT64 type = r->Kind == kEssentialBoot ? LOAD_OPTION_TYPE_BOOT : LOAD_OPTION_TYPE_DRIVER;
    LoadOptionRecord* record = nullptr;
    const EFI_STATUS status = ParseLoadOption(r->DataSize, r->Data, r->Number, type, &record);
    if (status == EFI_INVALID_PARAMETER) {
      // Sizes that do not add up: the option cannot be booted or repaired.
      WriteGlobalVariable(r->Name, kNonVolatileVariable, 0, nullptr);
      continue;
    }
    if (EFI_ERROR(status)) {
      listsComplete = false;
      continue;
    }
    // A number already in the list keeps the option it has.
    if (EFI_ERROR(InsertLoadOption(record))) FreeLoadOptionRecord(record);
  }
  BuildDefaultBootOptions();
  if (listsComplete) {
    PruneOrderVariable(u"BootOrder", LOAD_OPTION_TYPE_BOOT);
    PruneOrderVariable(u"DriverOrder", LOAD_OPTION_TYPE_DRIVER);
  }
  return EFI_SUCCESS;
}

}  // namespace bootmanager
