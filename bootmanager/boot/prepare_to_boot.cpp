/*
 * Runs the steps that precede the start of a boot image and supplies the cleanup used once it
 * returns. PrepareToBoot records the option number first, runs its measured steps in a fixed
 * order, and leaves the watchdog to a milestone whose default task is also here. Step results are
 * dropped, so a missing protocol does not stop the boot. The S3 flag and the boot return type
 * outlive the calls.
 */
#include "boot/prepare_to_boot.h"

#include "core/milestone_dispatcher.h"
#include "lib/performance_measurement.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "options/variable_access.h"
#include "protocols/boot_return.h"
#include "protocols/error_log_screen.h"
#include "protocols/milestone_task.h"
#include "uefi/framework/acpi_s3_save.h"

namespace bootmanager {

constinit BOOLEAN mS3DataSaved = false;

namespace {

constexpr CHAR16 kPrepareToBootModule[] = u"PrepareToBoot";
constexpr UINT16 kBootWatchdogSeconds = 300;
constexpr UINT32 kBootStateInProgress = 1;
// Without the non-volatile attribute BootCurrent is gone after a reset; LastBootCurrent keeps the
// same number across it.
constexpr UINT32 kBootCurrentAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kLastBootCurrentAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// No runtime access: the variable cannot be read once boot services have ended.
constexpr UINT32 kBootStateAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The interface of every BOOT_RETURN_PROTOCOL handle.
constinit UINT8 mBootReturnType = BOOT_RETURN_TYPE_NONE;

}  // namespace

void SignalReadyToBoot() {
  EFI_EVENT event = nullptr;
  // The event has no notify function of its own; signalling it serves to run the other members of
  // its group.
  if (EFI_ERROR(CreateReadyToBootEvent(TPL_CALLBACK, nullptr, nullptr, &event))) return;
  gBS->SignalEvent(event);
  gBS->CloseEvent(event);
}

void SaveS3Data() {
  if (mS3DataSaved) return;
  VOID* interface = nullptr;
  // Returning before the flag is set lets a later boot attempt look for the protocol again.
  if (EFI_ERROR(LocateInterface(&EFI_ACPI_S3_SAVE_PROTOCOL_GUID, &interface))) return;
  auto* s3Save = static_cast<EFI_ACPI_S3_SAVE_PROTOCOL*>(interface);
  s3Save->S3Save(s3Save, nullptr);
  mS3DataSaved = true;
}

void ShowErrorLogScreen() {
  VOID* interface = nullptr;
  if (EFI_ERROR(LocateInterface(&ERROR_LOG_SCREEN_PROTOCOL_GUID, &interface))) return;
  auto* screen = static_cast<ERROR_LOG_SCREEN_PROTOCOL*>(interface);
  screen->ShowErrLogMsgScreen(screen);
}

void WriteBootCurrent(UINT16 OptionNumber) {
  WriteGlobalVariable(u"BootCurrent", kBootCurrentAttributes, sizeof(OptionNumber), &OptionNumber);
  WriteGlobalVariable(u"LastBootCurrent", kLastBootCurrentAttributes, sizeof(OptionNumber), &OptionNumber);
}

void WriteBootStateInProgress() {
  UINT32 state = kBootStateInProgress;
  WriteVariable(u"BootState", &BOOT_STATE_VARIABLE_GUID, kBootStateAttributes, sizeof(state), &state);
}

void DeleteBootCurrentAndState() {
  // A size of zero deletes a variable. LastBootCurrent is left in place, so the number of the last
  // option tried remains readable.
  WriteGlobalVariable(u"BootCurrent", kBootCurrentAttributes, 0, nullptr);
  WriteVariable(u"BootState", &BOOT_STATE_VARIABLE_GUID, kBootStateAttributes, 0, nullptr);
}

EFI_STATUS PrepareToBoot(UINT16 OptionNumber) {
  // Written before the ready-to-boot signal, so that handlers in the group can already read which
  // option is booting.
  WriteBootCurrent(OptionNumber);

  MeasureStep(u"ShowErrLogMsgScreen", kPrepareToBootModule, ShowErrorLogScreen);
  MeasureStep(u"CreateEventReadyToBoot", kPrepareToBootModule, SignalReadyToBoot);
  MeasureStep(u"SaveS3Data", kPrepareToBootModule, SaveS3Data);
  // A hang in one of the steps above leaves BootState as it was, since it is written only after
  // they return.
  MeasureStep(u"SetBootState", kPrepareToBootModule, WriteBootStateInProgress);

  UINT16 seconds = kBootWatchdogSeconds;
  // The period travels as a two-byte context, which WatchdogTimeout reads back.
  DispatchMeasuredMilestone(u"WatchdogTimeout", MILESTONE_WATCHDOG_TIMEOUT, WatchdogTimeout, &seconds,
                            sizeof(seconds));
  EndMeasurement(nullptr, u"BDS", nullptr, 0);
  return EFI_SUCCESS;
}

void AnnounceBootReturn(UINT8 BootType) {
  // The interface is the address of this static byte, so it stays valid after return. Handles from
  // earlier calls share it: after a UEFI and then a legacy return, both read 2.
  mBootReturnType = BootType;
  EFI_HANDLE handle = nullptr;
  gBS->InstallMultipleProtocolInterfaces(&handle, &BOOT_RETURN_PROTOCOL_GUID, &mBootReturnType, nullptr);
}

EFI_STATUS WatchdogTimeout(VOID* Context, UINT32 ContextSize) {
  // A hook may hand a context too small for the seconds; it arms nothing.
  if (Context == nullptr || ContextSize < sizeof(UINT16)) return EFI_INVALID_PARAMETER;
  UINT16 seconds = 0;
  // Copied bytewise because an untyped context need not be aligned for a UINT16.
  MoveMemory(&seconds, Context, sizeof(seconds));
  gBS->SetWatchdogTimer(seconds, 0, 0, nullptr);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
