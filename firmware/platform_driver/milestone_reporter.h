// A milestone hook that takes nothing over and reports every phase of every
// milestone on the debug console:
//
//   MILESTONE <id, two hex digits> BEFORE|AFTER|REPLACE
//
// At the end of ConnectDevices it also tells OVMF that the PCI root bridges
// are connected (root_bridges_connected.h).
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

EFI_STATUS InstallMilestoneReporter();

}  // namespace ovmfplatform
