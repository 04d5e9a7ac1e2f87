// Firmware-volume drivers that the BDS phase schedules from the volume this
// driver came from, as FvFile device-path texts. Each list ends with a null
// entry.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

extern const CHAR16* const FvFileListA[];
extern const CHAR16* const FvFileListB[];
extern const CHAR16* const FvFileListNetwork[];
extern const CHAR16* const FvFileListIpv4[];
extern const CHAR16* const FvFileListIpv6[];
extern const CHAR16* const FvFileListLate[];

}  // namespace bootmanager
