// TPL and ready-to-boot event helpers.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Sets the TPL to `tpl`, which may be lower than the level on entry, and
// returns the level on entry.
EFI_TPL SetTpl(EFI_TPL tpl);

// Creates an EVT_NOTIFY_SIGNAL event in the ready-to-boot group; a null
// `notify` is replaced by a function that does nothing.
EFI_STATUS CreateReadyToBootEvent(EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID* context, EFI_EVENT* event);

}  // namespace bootmanager
