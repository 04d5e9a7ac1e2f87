// Progress and error codes for the platform's status-code service.
#pragma once

#include "uefi/protocols/status_code.h"

namespace bootmanager {

// Passes the report to ReportStatusCode of the status-code runtime protocol,
// located on first use and kept, and returns its status; EFI_UNSUPPORTED
// when the boot services are gone or the protocol is absent.
EFI_STATUS ReportStatus(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                        const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data);

}  // namespace bootmanager
