/*
 * Empties the option and hotkey lists by removing whatever is at the head until none is left.
 */
#include "tests/support/driver_lists.h"

#include <initializer_list>

#include "hotkeys/hotkey_table.h"
#include "options/essential_variables.h"
#include "options/load_option_list.h"

namespace test_support {

void ReleaseDriverLists() {
  using namespace bootmanager;
  FreeEssentialVariableList();
  for (LoadOptionRecord** list : {&BootOptionList, &DriverOptionList}) {
    while (*list != nullptr) {
      // A separate key keeps the number and type readable while the list's own record is taken
      // away.
      LoadOptionRecord key = {};
      key.OptionNumber = (*list)->OptionNumber;
      key.OptionType = (*list)->OptionType;
      RemoveLoadOption(&key);
    }
  }
  while (HotkeyListHead() != nullptr) HotkeyRemove(HotkeyListHead()->Number);
}

}  // namespace test_support
