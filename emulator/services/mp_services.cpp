/*
 * Serves a fixed list of processors through the Framework MP services protocol. The constructor
 * fills the function table, stores the owner beside it and installs the table on a handle. Calls
 * then come in with only the protocol pointer, from which Owner gets back to the object and its
 * processor list. The information members read that list and change nothing in it, and the members
 * that would start or switch processors refuse.
 */
#include "emulator/services/mp_services.h"

#include "emulator/core/platform.h"

namespace emulator {

struct MpServicesMembers {
  // Each output is optional, and a null pointer just skips that value. For processors {0, true},
  // {2, true}, {4, false} the count and maximum are 3 and enabled is 2.
  static EFI_STATUS EFIAPI GetGeneralMPInfo(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This, UINTN* count, UINTN* maximum,
                                            UINTN* enabled, UINTN* rendezvous_interrupt,
                                            UINTN* rendezvous_length) noexcept {
    Platform::Current().ServiceCall("MpServices.GetGeneralMPInfo");
    if (This == nullptr) return EFI_INVALID_PARAMETER;
    const auto& processors = MpServices::Owner(This)->processors_;
    UINTN on = 0;
    for (const auto& processor : processors) on += processor.enabled ? 1 : 0;
    if (count != nullptr) *count = processors.size();
    if (maximum != nullptr) *maximum = processors.size();
    if (enabled != nullptr) *enabled = on;
    if (rendezvous_interrupt != nullptr) *rendezvous_interrupt = 0;
    if (rendezvous_length != nullptr) *rendezvous_length = 0;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetProcessorContext(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This, UINTN index,
                                               UINTN* length, EFI_MP_PROC_CONTEXT* context) noexcept {
    Platform::Current().ServiceCall("MpServices.GetProcessorContext");
    if (This == nullptr || length == nullptr) return EFI_INVALID_PARAMETER;
    const auto& processors = MpServices::Owner(This)->processors_;
    // The index is a position in the list, not an APIC id: with ids 0, 2 and 4, index 2 is the
    // processor with id 4 and index 4 is not found.
    if (index >= processors.size()) return EFI_NOT_FOUND;
    // Tested before context, so a caller can pass a length of 0 and a null context to learn the
    // size.
    if (*length < sizeof(EFI_MP_PROC_CONTEXT)) {
      *length = sizeof(EFI_MP_PROC_CONTEXT);
      return EFI_BUFFER_TOO_SMALL;
    }
    if (context == nullptr) return EFI_INVALID_PARAMETER;
    *context = {};
    context->ApicID = processors[index].apic_id;
    context->Enabled = processors[index].enabled;
    // The first list entry is the boot processor, whatever its APIC id or enabled flag.
    context->Designation = index == 0 ? EfiCpuBSP : EfiCpuAP;
    context->PackageNumber = 0;
    // The whole list is presented as one package, with one core per entry and one thread per core.
    context->NumberOfCores = processors.size();
    context->NumberOfThreads = 1;
    *length = sizeof(EFI_MP_PROC_CONTEXT);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI StartupAllAPs(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, FRAMEWORK_EFI_AP_PROCEDURE, BOOLEAN,
                                         EFI_EVENT, UINTN, VOID*, UINTN*) noexcept {
    // Refused before looking at any argument, so even a null This gives EFI_UNSUPPORTED.
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI StartupThisAP(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, FRAMEWORK_EFI_AP_PROCEDURE, UINTN,
                                         EFI_EVENT, UINTN, VOID*) noexcept {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI SwitchBSP(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN, BOOLEAN) noexcept {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI SendIPI(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN, UINTN, UINTN) noexcept {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI EnableDisableAP(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN, BOOLEAN,
                                           EFI_MP_HEALTH*) noexcept {
    return EFI_UNSUPPORTED;
  }
  static EFI_STATUS EFIAPI WhoAmI(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* This, UINTN* index) noexcept {
    if (This == nullptr || index == nullptr) return EFI_INVALID_PARAMETER;
    *index = 0;  // everything runs on the boot processor
    return EFI_SUCCESS;
  }
};

MpServices::MpServices(std::vector<EmulatedProcessor> processors) : processors_(std::move(processors)) {
  block_.protocol = {MpServicesMembers::GetGeneralMPInfo, MpServicesMembers::GetProcessorContext,
                     MpServicesMembers::StartupAllAPs,    MpServicesMembers::StartupThisAP,
                     MpServicesMembers::SwitchBSP,        MpServicesMembers::SendIPI,
                     MpServicesMembers::EnableDisableAP,  MpServicesMembers::WhoAmI};
  // Owner casts the protocol pointer back to Block, so the protocol must stay Block's first
  // member.
  block_.owner = this;
  // Installed last, when the table and owner are ready for a caller. A null handle_ asks for a new
  // handle. The interface is registered by address, so the object must stay where it is while the
  // protocol is in use.
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &FRAMEWORK_EFI_MP_SERVICE_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &block_.protocol);
}

}  // namespace emulator
