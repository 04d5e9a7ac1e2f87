#include "lib/tpl_events.h"

#include "lib/service_tables.h"

namespace bootmanager {
namespace {

VOID EFIAPI IgnoreSignal(EFI_EVENT, VOID*) {}

}  // namespace

EFI_TPL SetTpl(EFI_TPL tpl) {
  // RestoreTPL may lower the level as well as raise it back, so raising to
  // the top first both reports the current level and reaches any `tpl`.
  const EFI_TPL previous = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return previous;
}

EFI_STATUS CreateReadyToBootEvent(EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID* context, EFI_EVENT* event) {
  return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, tpl, notify != nullptr ? notify : IgnoreSignal, context,
                            &EFI_EVENT_GROUP_READY_TO_BOOT, event);
}

EFI_STATUS PollUntilTimeout(UINT64 ticks, void (*poll)()) {
  EFI_EVENT timer = nullptr;
  EFI_STATUS status = gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &timer);
  if (EFI_ERROR(status)) return status;
  status = gBS->SetTimer(timer, TimerRelative, ticks);
  if (!EFI_ERROR(status))
    while (gBS->CheckEvent(timer) == EFI_NOT_READY) poll();
  gBS->CloseEvent(timer);
  return EFI_ERROR(status) ? status : EFI_SUCCESS;
}

}  // namespace bootmanager
