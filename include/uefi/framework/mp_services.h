// The Framework (pre-PI) MP services protocol: processor count and the
// context of each processor. Every member takes the interface pointer first.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID FRAMEWORK_EFI_MP_SERVICE_PROTOCOL_GUID = {
    0xF33261E7, 0x23CB, 0x11D5, {0xBD, 0x5C, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

enum EFI_CPU_DESIGNATION : UINT32 { EfiCpuAP = 0, EfiCpuBSP, EfiCpuDesignationMaximum };

struct EFI_MP_HEALTH {
  UINT32 Flags;
  UINT32 TestStatus;
};

struct EFI_MP_PROC_CONTEXT {
  UINT32 ApicID;
  BOOLEAN Enabled;
  EFI_CPU_DESIGNATION Designation;
  EFI_MP_HEALTH Health;
  UINTN PackageNumber;
  UINTN NumberOfCores;
  UINTN NumberOfThreads;
  UINT64 ProcessorPALCompatibilityFlags;
  UINT64 ProcessorTestMask;
};
static_assert(sizeof(EFI_MP_PROC_CONTEXT) == 64);
static_assert(offsetof(EFI_MP_PROC_CONTEXT, Enabled) == 4);

struct FRAMEWORK_EFI_MP_SERVICES_PROTOCOL;

typedef VOID(EFIAPI* FRAMEWORK_EFI_AP_PROCEDURE)(VOID* Buffer);

typedef EFI_STATUS(EFIAPI* EFI_MP_SERVICES_GET_GENERAL_MP_INFO)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                                UINTN* NumberOfCPUs, UINTN* MaximumNumberOfCPUs,
                                                                UINTN* NumberOfEnabledCPUs,
                                                                UINTN* RendezvousIntNumber,
                                                                UINTN* RendezvousProcLength);
// *BufferLength in: the buffer's size; out: the size of the context.
typedef EFI_STATUS(EFIAPI* EFI_MP_SERVICES_GET_PROCESSOR_CONTEXT)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                                  UINTN ProcessorNumber, UINTN* BufferLength,
                                                                  EFI_MP_PROC_CONTEXT* ProcessorContextBuffer);
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_MP_SERVICES_STARTUP_ALL_APS)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                                      FRAMEWORK_EFI_AP_PROCEDURE Procedure,
                                                                      BOOLEAN SingleThread, EFI_EVENT WaitEvent,
                                                                      UINTN TimeoutInMicroSecs, VOID* ProcArguments,
                                                                      UINTN* FailedCPUList);
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_MP_SERVICES_STARTUP_THIS_AP)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                                      FRAMEWORK_EFI_AP_PROCEDURE Procedure,
                                                                      UINTN ProcessorNumber, EFI_EVENT WaitEvent,
                                                                      UINTN TimeoutInMicroSecs,
                                                                      VOID* ProcArguments);
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_MP_SERVICES_SWITCH_BSP)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                                 UINTN ProcessorNumber, BOOLEAN OldBSPState);
typedef EFI_STATUS(EFIAPI* EFI_MP_SERVICES_SEND_IPI)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                     UINTN ProcessorNumber, UINTN VectorNumber,
                                                     UINTN DeliveryMode);
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_MP_SERVICES_ENABLEDISABLEAP)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                                      UINTN ProcessorNumber, BOOLEAN NewAPState,
                                                                      EFI_MP_HEALTH* HealthState);
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_MP_SERVICES_WHOAMI)(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This,
                                                             UINTN* ProcessorNumber);

struct FRAMEWORK_EFI_MP_SERVICES_PROTOCOL {
  EFI_MP_SERVICES_GET_GENERAL_MP_INFO GetGeneralMPInfo;
  EFI_MP_SERVICES_GET_PROCESSOR_CONTEXT GetProcessorContext;
  FRAMEWORK_EFI_MP_SERVICES_STARTUP_ALL_APS StartupAllAPs;
  FRAMEWORK_EFI_MP_SERVICES_STARTUP_THIS_AP StartupThisAP;
  FRAMEWORK_EFI_MP_SERVICES_SWITCH_BSP SwitchBSP;
  EFI_MP_SERVICES_SEND_IPI SendIPI;
  FRAMEWORK_EFI_MP_SERVICES_ENABLEDISABLEAP EnableDisableAP;
  FRAMEWORK_EFI_MP_SERVICES_WHOAMI WhoAmI;
};
