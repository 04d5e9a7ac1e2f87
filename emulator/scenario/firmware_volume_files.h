// The firmware volume of a board, as the emulated DXE core dispatches it.
#pragma once

#include "emulator/core/firmware_volume.h"
#include "emulator/scenario/board_description.h"

namespace emulator {

// Each driver file has a dependency section (TRUE, or its depends_on list;
// SOR first when it waits to be scheduled) and the image; every file with a
// UI name also has a user-interface section.
FirmwareVolumeImage BoardFirmwareVolume(const BoardDescription& board);

}  // namespace emulator
