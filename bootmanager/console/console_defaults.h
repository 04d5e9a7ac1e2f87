// The built-in console paths tried when a console variable names nothing
// that connects.
#pragma once

#include "tables/connect_lists.h"
#include "uefi/base_types.h"

namespace bootmanager {

// The PS/2 keyboard behind the LPC bridge and any USB boot keyboard.
extern const CONNECT_LIST_ENTRY ConInDefaultList[];
// Nothing: error output goes to the consoles found otherwise.
extern const CONNECT_LIST_ENTRY ErrOutDefaultList[];

// The default list of "ConIn" or "ErrOut"; false for another name ("ConOut"
// has no list: the display is searched for instead).
bool ConsoleDefaultList(const CHAR16* name, const CONNECT_LIST_ENTRY** list);

}  // namespace bootmanager
