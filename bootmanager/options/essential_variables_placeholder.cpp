// Placeholder for essential-variable discovery: a platform that stores no load options or hotkeys.
#include "options/essential_variables.h"

namespace bootmanager {

EFI_STATUS DiscoverBmEssentialVariable() { return EFI_SUCCESS; }

EFI_STATUS FreeEssentialVariableList() { return EFI_SUCCESS; }

}  // namespace bootmanager
