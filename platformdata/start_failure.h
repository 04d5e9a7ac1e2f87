// Reporting a start-up step that failed after the driver had already
// registered callbacks, when it stays loaded instead of leaving.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

// An error status code (major, DXE boot-service driver, start error) with
// the failing status as its extended data; nothing when the platform has no
// status-code service.
void ReportStartFailure(EFI_STATUS failure);

}  // namespace platformdata
