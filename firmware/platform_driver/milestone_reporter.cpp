/*
 * Answers the boot manager's queries with a refusal and prints a line for each notification. The
 * end of the device connection milestone is passed on to SignalRootBridgesConnected, which copes
 * with repeated calls.
 */
#include "milestone_reporter.h"

#include "debug_console.h"
#include "protocols/milestone_task.h"
#include "root_bridges_connected.h"
#include "services.h"

namespace ovmfplatform {
namespace {

constinit EFI_HANDLE mReporterHandle = nullptr;

EFI_STATUS EFIAPI Query(UINT32, VOID*, UINT32, BOOLEAN* Handled, BOOLEAN* Override) {
  if (Handled != nullptr) *Handled = false;
  if (Override != nullptr) *Override = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Notify(UINT32 MilestoneId, UINT32 Phase, VOID*, UINT32) {
  DebugPut("MILESTONE ");
  // Two digits show only the low byte: an id of 0x105 would print as 05.
  DebugPutHex(MilestoneId, 2);
  // Any phase other than before and after is printed as REPLACE.
  DebugPut(Phase == MILESTONE_PHASE_BEFORE  ? " BEFORE\n"
           : Phase == MILESTONE_PHASE_AFTER ? " AFTER\n"
                                            : " REPLACE\n");
  if (MilestoneId == MILESTONE_CONNECT_DEVICES && Phase == MILESTONE_PHASE_AFTER) SignalRootBridgesConnected();
  return EFI_SUCCESS;
}

constinit MILESTONE_TASK_PROTOCOL mReporter = {nullptr, Query, Notify};

}  // namespace

EFI_STATUS InstallMilestoneReporter() {
  return gBS->InstallProtocolInterface(&mReporterHandle, &MILESTONE_TASK_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                       &mReporter);
}

}  // namespace ovmfplatform
