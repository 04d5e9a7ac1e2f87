// Emulated volumes in the PI firmware volume form: the PI volume header
// (FvLength, "_FVH", HeaderLength, a checksum over the header) with the
// emulator's own volume format as its body. This is the form in which a
// volume arrives from outside, as in a capsule; ProcessFirmwareVolume takes
// both forms.
#pragma once

#include <vector>

#include "emulator/core/firmware_volume.h"

namespace emulator {

// The volume behind a PI header with a one-entry block map.
std::vector<UINT8> EncodePiFirmwareVolume(const FirmwareVolumeImage& volume);
// The body of a PI volume: false when `data` does not start with a PI header
// that fits `size`; the body then stays unset.
bool PiFirmwareVolumeBody(const void* data, UINTN size, const UINT8** body, UINTN* body_size);

}  // namespace emulator
