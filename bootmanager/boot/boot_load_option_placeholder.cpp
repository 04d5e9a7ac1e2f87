// Placeholder for booting a load option by number: a platform on which no
// option can be booted.
#include "boot/boot_load_option.h"

namespace bootmanager {

EFI_STATUS BootLoadOption(UINT16, UINT32) { return EFI_NOT_FOUND; }

}  // namespace bootmanager
