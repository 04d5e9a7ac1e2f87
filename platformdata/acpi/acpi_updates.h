// Registration of the ACPI table updates and installation of the ACPI tables.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

EFI_STATUS RegisterAcpiUpdates();

}  // namespace platformdata
