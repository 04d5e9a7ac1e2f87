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

// Calls `poll` over and over until a relative timer of `ticks` (100-ns
// units) has fired, then closes the timer. The status of CreateEvent or
// SetTimer when the timer cannot be set up (nothing is polled then), else
// EFI_SUCCESS. Any CheckEvent answer but EFI_NOT_READY ends the wait.
EFI_STATUS PollUntilTimeout(UINT64 ticks, void (*poll)());

}  // namespace bootmanager
