// Placeholder for the load option lists: a platform with no boot or driver option.
#include "options/load_option_lists.h"

namespace bootmanager {

EFI_STATUS InitializeLoadOptions() { return EFI_SUCCESS; }

}  // namespace bootmanager
