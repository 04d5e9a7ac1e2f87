/*
 * Installs the chosen end-of-DXE restrictions as callbacks on the platform and the variable store;
 * a rule left false installs nothing.
 */
#include "emulator/runtime/end_of_dxe_rules.h"

#include "emulator/runtime/uefi_global_variables.h"

namespace emulator {

void ApplyEndOfDxeRules(const EndOfDxeRules& rules, Platform& platform, VariableStore& store) {
  // Both callbacks keep this reference and query the signals at each check, so the rules can be
  // set before any signal, and the event services must outlive them.
  EventServices& events = platform.Events();
  if (rules.defer_outside_images)
    platform.Images().DeferOutsideImagesWhile(
        [&events] { return !events.GroupSignalled(EFI_END_OF_DXE_EVENT_GROUP); });
  if (rules.lock_global_names)
    store.SetWriteCheck([&events](std::u16string_view name, const EFI_GUID& guid) {
      const bool locked =
          events.GroupSignalled(EFI_END_OF_DXE_EVENT_GROUP) || events.GroupSignalled(EFI_EVENT_GROUP_READY_TO_BOOT);
      const bool refused = locked && guid == EFI_GLOBAL_VARIABLE_GUID && !IsUefiGlobalVariableName(name);
      return refused ? kUndefinedGlobalNameStatus : EFI_SUCCESS;
    });
}

}  // namespace emulator
