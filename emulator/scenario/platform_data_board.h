// The board as the platform-data services see it: every PCI function's
// configuration space in the PCI Express window, and the firmware volume
// holding the BIOS version file.
#pragma once

#include "emulator/core/platform.h"
#include "emulator/scenario/board_description.h"
#include "emulator/services/platform_data_services.h"

namespace emulator {

// Functions behind a bridge sit on the buses NumberPciBuses gives them.
void AddBoardToPlatformData(const BoardDescription& board, Platform& platform,
                            PlatformDataServices& services);

}  // namespace emulator
