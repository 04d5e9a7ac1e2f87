// Device-path texts of the board tables turned into device paths.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// The BootOptionProtocol text form is converted here, since the platform's
// service does not know it and would turn it into a file-path node holding
// the text: "BootOptionProtocol(<guid>)" or "BootOptionProtocol(<guid>, NN)"
// gives the vendor node with no or one index byte, a malformed one a null
// path. Every other text goes to TextToDevicePath, whose result (EFI_NOT_READY
// without the platform's service, or a null path for a text it cannot
// convert) is handed on. The path is pool memory the caller frees.
EFI_STATUS TableTextToDevicePath(const CHAR16* text, EFI_DEVICE_PATH_PROTOCOL** path);

}  // namespace bootmanager
