/*
 * Builds the GNVS page and shares it with the rest of the driver through mGlobalNvsArea and with
 * other images through a protocol. BuildGlobalNvsArea first gathers everything that can fail
 * without cleanup, then allocates, fills, arms the events and publishes. The pending flag is
 * cleared only at the very end, so each earlier return leaves the build to be tried again.
 * Afterwards the events rewrite the hand-over fields in place.
 */
#include "acpi/global_nvs_area.h"

#include "acpi/configuration_variables.h"
#include "acpi/global_nvs_fields.h"
#include "hardware_access.h"
#include "memory.h"
#include "service_tables.h"
#include "uefi/framework/mp_services.h"

namespace platformdata {

constinit UINT8 mSetup[SETUP_VARIABLE_SIZE] = {};
constinit UINT8* mGlobalNvsArea = nullptr;
constinit BOOLEAN mGlobalNvsAreaPending = true;

namespace {

// Static because the protocol database keeps a pointer to it after the build returns.
constinit GLOBAL_NVS_AREA_PROTOCOL mGlobalNvsAreaProtocol = {};
constinit EFI_HANDLE mGlobalNvsAreaHandle = nullptr;

// The platform's ACPI code addresses the area with a 32-bit operand, so it
// must lie below 4 GiB; one page holds it.
constexpr EFI_PHYSICAL_ADDRESS kAreaMaximumAddress = 0xFFFFFFFF;
constexpr UINTN kAreaPages = 1;
static_assert(GLOBAL_NVS_AREA_SIZE <= kAreaPages * 4096);

UINT64 ReadMemoryControllerBase() {
  const UINT64 low = PciExpressRead32(0, 0, 0, 0x48);
  const UINT64 high = PciExpressRead32(0, 0, 0, 0x4C);
  // For example, low 0xFED10001 and high 0 give the base 0xFED10000.
  return ((high << 32) | low) & ~UINT64{1};  // bit 0 is the window's enable
}

// The "Setup" value into the driver's copy; the copy changes only when the
// whole value could be read.
EFI_STATUS ReadSetup() {
  UINT32 attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  PoolPtr<UINT8> value;
  UINTN size = 0;
  const EFI_STATUS status = ReadConfigurationVariable(SETUP_VARIABLE_NAME, SETUP_VARIABLE_GUID,
                                                      SETUP_VARIABLE_SIZE, &attributes, &value, &size);
  if (EFI_ERROR(status)) return status;
  // A stored value longer than SETUP_VARIABLE_SIZE is accepted and its tail ignored; a shorter one
  // was already refused.
  CopyMem(mSetup, value.Get(), SETUP_VARIABLE_SIZE);
  return EFI_SUCCESS;
}

// The two events that refresh the hand-over fields, closed again when the
// area cannot be published.
struct HandOverEvents {
  // Null means not created, which lets Close undo a Create that stopped after its first event.
  EFI_EVENT exitBootServices = nullptr;
  EFI_EVENT legacyBoot = nullptr;

  EFI_STATUS Create() {
    EFI_STATUS status = gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, RefreshHandOverFields, nullptr,
                                         &exitBootServices);
    if (EFI_ERROR(status)) return status;
    return gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RefreshHandOverFields, nullptr,
                              &EFI_EVENT_LEGACY_BOOT_GUID, &legacyBoot);
  }
  void Close() {
    if (exitBootServices != nullptr) gBS->CloseEvent(exitBootServices);
    if (legacyBoot != nullptr) gBS->CloseEvent(legacyBoot);
  }
};

}  // namespace

EFI_STATUS BuildGlobalNvsArea() {
  const UINT64 memoryControllerBase = ReadMemoryControllerBase();

  // Only the protocol's presence matters: the pointer is not used, and the build waits until it
  // can be located.
  VOID* prerequisite = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&GLOBAL_NVS_PREREQUISITE_PROTOCOL_GUID, nullptr, &prerequisite);
  if (EFI_ERROR(status)) return status;
  VOID* interface = nullptr;
  status = gBS->LocateProtocol(&FRAMEWORK_EFI_MP_SERVICE_PROTOCOL_GUID, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  if (interface == nullptr) return EFI_NOT_FOUND;
  auto* mp = static_cast<FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*>(interface);

  // This is the only one of the five results used; it ends up in area byte 0x29, which UpdateMadt
  // tests.
  UINTN processors = 0;
  UINTN maximum = 0;
  UINTN enabled = 0;
  UINTN rendezvousInterrupt = 0;
  UINTN rendezvousLength = 0;
  mp->GetGeneralMPInfo(mp, &processors, &maximum, &enabled, &rendezvousInterrupt, &rendezvousLength);

  status = ReadSetup();
  if (EFI_ERROR(status)) return status;
  // WriteSetupFields copies these two bytes to area offsets 0x37 and 0x38, so both fields are 0
  // whatever the stored variable says. The variable itself is not changed.
  mSetup[0x6E] = 0;
  mSetup[0x6F] = 0;

  // In: the highest address allowed; out: the start of the page, which FreePages needs again on
  // failure.
  EFI_PHYSICAL_ADDRESS address = kAreaMaximumAddress;
  status = gBS->AllocatePages(AllocateMaxAddress, EfiACPIMemoryNVS, kAreaPages, &address);
  if (EFI_ERROR(status)) return status;
  auto* area = reinterpret_cast<UINT8*>(address);
  // Allocated pages hold arbitrary bytes, and the writers below set only some offsets; 0x9A, for
  // one, is written only under a condition.
  ZeroMem(area, GLOBAL_NVS_AREA_SIZE);

  WriteSetupFields(area, mSetup);
  WriteChipsetFields(area, processors, memoryControllerBase);
  WriteComponentFields(area);
  // Set before the events exist, because RefreshHandOverFields does nothing while this pointer is
  // null.
  mGlobalNvsArea = area;

  HandOverEvents events;
  status = events.Create();
  if (!EFI_ERROR(status)) {
    WriteProcessorSignature(area);
    mGlobalNvsAreaProtocol.Area = area;
    status = gBS->InstallMultipleProtocolInterfaces(&mGlobalNvsAreaHandle, &GLOBAL_NVS_AREA_PROTOCOL_GUID,
                                                    &mGlobalNvsAreaProtocol, nullptr);
  }
  if (EFI_ERROR(status)) {
    // Nothing may keep pointing at an area that is given back.
    events.Close();
    mGlobalNvsArea = nullptr;
    mGlobalNvsAreaProtocol.Area = nullptr;
    mGlobalNvsAreaHandle = nullptr;
    gBS->FreePages(address, kAreaPages);
    return status;
  }
  mGlobalNvsAreaPending = false;
  return EFI_SUCCESS;
}

// The build does not write these fields itself, so they read 0 until one of the two events fires.
VOID EFIAPI RefreshHandOverFields(EFI_EVENT, VOID*) {
  if (mGlobalNvsArea != nullptr) WriteHandOverFields(mGlobalNvsArea);
}

// A result of 0 can mean a stored zero or no area at all; PatchDsdt therefore checks
// mGlobalNvsArea before it takes 0 as "off".
UINT8 GlobalNvsByte(UINTN offset) {
  return (mGlobalNvsArea != nullptr && offset < GLOBAL_NVS_AREA_SIZE) ? mGlobalNvsArea[offset] : 0;
}

}  // namespace platformdata
