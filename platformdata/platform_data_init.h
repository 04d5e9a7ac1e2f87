// The start-up order of the driver.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

// Registers the ACPI updates, logs the data-hub records, adds the template
// structures and then the fixed ones; stops at the first error and returns it.
EFI_STATUS PlatformDataInit();

}  // namespace platformdata
