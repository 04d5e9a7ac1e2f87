/*
 * Translates Framework MP calls into calls on the firmware's PI MP services.
 * InstallFrameworkMpServices finds the PI protocol, keeps it in mPiMp and only then publishes the
 * table of functions, which use that pointer without testing it. Most of the work lies in the
 * processor context and the health flag, where the two interfaces use different layouts and
 * opposite meanings; the other calls mainly hand their arguments and status through.
 */
#include "framework_mp_services.h"

#include "services.h"
#include "uefi/framework/mp_services.h"
#include "uefi/protocols/mp_services.h"

namespace ovmfplatform {
namespace {

constinit EFI_MP_SERVICES_PROTOCOL* mPiMp = nullptr;
constinit EFI_HANDLE mFrameworkMpHandle = nullptr;

EFI_STATUS EFIAPI GetGeneralMPInfo(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN* NumberOfCPUs,
                                   UINTN* MaximumNumberOfCPUs, UINTN* NumberOfEnabledCPUs,
                                   UINTN* RendezvousIntNumber, UINTN* RendezvousProcLength) {
  UINTN count = 0;
  UINTN enabled = 0;
  const EFI_STATUS status = mPiMp->GetNumberOfProcessors(mPiMp, &count, &enabled);
  if (EFI_ERROR(status)) return status;
  // Each output is optional, and none is written if the PI call fails.
  if (NumberOfCPUs != nullptr) *NumberOfCPUs = count;
  // The PI services give no separate maximum, so the present count serves for both.
  if (MaximumNumberOfCPUs != nullptr) *MaximumNumberOfCPUs = count;
  if (NumberOfEnabledCPUs != nullptr) *NumberOfEnabledCPUs = enabled;
  // No rendezvous procedure: the PI services start APs themselves.
  if (RendezvousIntNumber != nullptr) *RendezvousIntNumber = 0;
  if (RendezvousProcLength != nullptr) *RendezvousProcLength = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetProcessorContext(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN ProcessorNumber,
                                      UINTN* BufferLength, EFI_MP_PROC_CONTEXT* ProcessorContextBuffer) {
  if (BufferLength == nullptr) return EFI_INVALID_PARAMETER;
  // A caller can ask for the size by passing a length of 0: it gets the needed length and
  // EFI_BUFFER_TOO_SMALL, even with a null buffer.
  if (*BufferLength < sizeof(EFI_MP_PROC_CONTEXT)) {
    *BufferLength = sizeof(EFI_MP_PROC_CONTEXT);
    return EFI_BUFFER_TOO_SMALL;
  }
  if (ProcessorContextBuffer == nullptr) return EFI_INVALID_PARAMETER;
  // Room beyond the classic fields, in case the firmware writes a later
  // revision's extended location.
  union {
    EFI_PROCESSOR_INFORMATION fields;
    UINT8 room[96];
  } info = {};
  const EFI_STATUS status = mPiMp->GetProcessorInfo(mPiMp, ProcessorNumber, &info.fields);
  if (EFI_ERROR(status)) return status;
  UINTN cores = 0;
  UINTN enabled = 0;
  // A failed count does not fail the call; the context then reports 0 cores.
  if (EFI_ERROR(mPiMp->GetNumberOfProcessors(mPiMp, &cores, &enabled))) cores = 0;

  EFI_MP_PROC_CONTEXT context = {};
  // The PI id is 64 bits wide, the Framework field 32; the upper half is dropped.
  context.ApicID = static_cast<UINT32>(info.fields.ProcessorId);
  context.Enabled = (info.fields.StatusFlag & PROCESSOR_ENABLED_BIT) != 0;
  context.Designation = (info.fields.StatusFlag & PROCESSOR_AS_BSP_BIT) != 0 ? EfiCpuBSP : EfiCpuAP;
  // The meaning is turned round: the PI bit is set for a healthy processor, while Flags is 0 for
  // one. An enabled, healthy AP thus comes out as Enabled true, EfiCpuAP and Flags 0.
  context.Health.Flags = (info.fields.StatusFlag & PROCESSOR_HEALTH_STATUS_BIT) != 0 ? 0 : 1;
  context.Health.TestStatus = 0;
  context.PackageNumber = info.fields.Location.Package;
  // The total from GetNumberOfProcessors, the same whichever processor is asked about.
  context.NumberOfCores = cores;
  context.NumberOfThreads = 1;
  *ProcessorContextBuffer = context;
  *BufferLength = sizeof(EFI_MP_PROC_CONTEXT);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StartupAllAPs(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, FRAMEWORK_EFI_AP_PROCEDURE Procedure,
                                BOOLEAN SingleThread, EFI_EVENT WaitEvent, UINTN TimeoutInMicroSecs,
                                VOID* ProcArguments, UINTN* FailedCPUList) {
  // The Framework caller's list is its own buffer; the PI services hand out
  // a new one, which is not copied: callers learn failures from the status.
  if (FailedCPUList != nullptr) *FailedCPUList = 0;
  // A null list pointer keeps the PI services from allocating a list that somebody would have to
  // free. The procedure goes through without a wrapper, so both interfaces must agree on its
  // signature and calling convention.
  return mPiMp->StartupAllAPs(mPiMp, Procedure, SingleThread, WaitEvent, TimeoutInMicroSecs, ProcArguments, nullptr);
}

EFI_STATUS EFIAPI StartupThisAP(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, FRAMEWORK_EFI_AP_PROCEDURE Procedure,
                                UINTN ProcessorNumber, EFI_EVENT WaitEvent, UINTN TimeoutInMicroSecs,
                                VOID* ProcArguments) {
  // The last argument is PI's optional Finished flag, for which the Framework call has no place; a
  // blocking caller learns of a timeout from the status.
  return mPiMp->StartupThisAP(mPiMp, Procedure, ProcessorNumber, WaitEvent, TimeoutInMicroSecs, ProcArguments,
                              nullptr);
}

EFI_STATUS EFIAPI SwitchBSP(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN ProcessorNumber, BOOLEAN OldBSPState) {
  return mPiMp->SwitchBSP(mPiMp, ProcessorNumber, OldBSPState);
}

EFI_STATUS EFIAPI SendIPI(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN, UINTN, UINTN) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI EnableDisableAP(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN ProcessorNumber, BOOLEAN NewAPState,
                                  EFI_MP_HEALTH* HealthState) {
  UINT32 health = 0;
  // Stays null when the caller gives no health state, which tells the PI services to leave the
  // health as it is.
  UINT32* healthFlag = nullptr;
  if (HealthState != nullptr) {
    // The reverse of the turn in GetProcessorContext: Flags 0 becomes the set health bit, any
    // other value becomes 0.
    health = HealthState->Flags == 0 ? PROCESSOR_HEALTH_STATUS_BIT : 0;
    healthFlag = &health;
  }
  return mPiMp->EnableDisableAP(mPiMp, ProcessorNumber, NewAPState, healthFlag);
}

EFI_STATUS EFIAPI WhoAmI(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN* ProcessorNumber) {
  return mPiMp->WhoAmI(mPiMp, ProcessorNumber);
}

// The entries are positional and must keep the order of the protocol's members.
constinit FRAMEWORK_EFI_MP_SERVICES_PROTOCOL mFrameworkMp = {GetGeneralMPInfo, GetProcessorContext, StartupAllAPs,
                                                             StartupThisAP,    SwitchBSP,           SendIPI,
                                                             EnableDisableAP,  WhoAmI};

}  // namespace

EFI_STATUS InstallFrameworkMpServices() {
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_MP_SERVICES_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr)
    return EFI_NOT_FOUND;
  // Must be set before the install below, after which other drivers can call in.
  mPiMp = static_cast<EFI_MP_SERVICES_PROTOCOL*>(interface);
  return gBS->InstallProtocolInterface(&mFrameworkMpHandle, &FRAMEWORK_EFI_MP_SERVICE_PROTOCOL_GUID,
                                       EFI_NATIVE_INTERFACE, &mFrameworkMp);
}

}  // namespace ovmfplatform
