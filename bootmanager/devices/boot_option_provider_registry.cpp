// Installing the providers, and the expansion of a BootOptionProtocol node
// through the provider its node names.
#include "core/bds_entry.h"
#include "devices/boot_device_access.h"
#include "devices/boot_option_node.h"
#include "devices/boot_option_providers.h"
#include "devices/device_class_providers.h"
#include "devices/device_lookup.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/usb2_hc.h"

namespace bootmanager {
namespace {

constexpr UINTN kMicrosecondsPerMillisecond = 1000;

// USB host controllers seen at the previous settle-delay call.
constinit UINTN mUsbHostControllerCount = 0;

// Milliseconds to wait for one controller. Revision 2 has no case of its own: it takes the default
// of 200, as does any unlisted revision.
UINTN SettleDelayOfRevision(UINT16 majorRevision) {
  switch (majorRevision) {
    case 0:
      return 0;
    case 1:
      return 20;
    case 3:
      return 500;
    default:
      return 200;
  }
}

bool IsUsbClassProvider(const EFI_GUID* guid) {
  return GuidEquals(guid, &USB_HDD_BOOT_OPTION_PROVIDER_GUID) || GuidEquals(guid, &USB_FDD_BOOT_OPTION_PROVIDER_GUID) ||
         GuidEquals(guid, &USB_CD_BOOT_OPTION_PROVIDER_GUID);
}

}  // namespace

void RegisterBootOptionProviders() {
  for (const BOOT_OPTION_PROVIDER_REGISTRATION& registration : BootOptionProviders)
    gBS->InstallMultipleProtocolInterfaces(&mBdsHandle, registration.Guid, registration.Provider, nullptr);
  // An access protocol that was already located is kept.
  if (mBootDeviceAccess == nullptr) LocateBootDeviceAccess();
}

EFI_STATUS GetUsbSettleDelay(UINTN* Milliseconds) {
  if (Milliseconds == nullptr) return EFI_INVALID_PARAMETER;
  *Milliseconds = 0;
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(LocateHandlesByProtocol(&EFI_USB2_HC_PROTOCOL_GUID, &count, handles.Out())))
    return EFI_NOT_FOUND;
  // Only the number of controllers is compared. With one USB 2 and one USB 3 controller the first
  // call gives 500; the next call, still counting two, gives 0.
  if (count == mUsbHostControllerCount) return EFI_SUCCESS;
  mUsbHostControllerCount = count;
  for (UINTN i = 0; i < count; ++i) {
    auto* hostController =
        static_cast<EFI_USB2_HC_PROTOCOL*>(OpenProtocolInterface(handles.Get()[i], &EFI_USB2_HC_PROTOCOL_GUID));
    if (hostController == nullptr) continue;
    const UINTN delay = SettleDelayOfRevision(hostController->MajorRevision);
    // The controllers start up side by side, so the longest delay covers the others and the delays
    // are not added up.
    if (delay > *Milliseconds) *Milliseconds = delay;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ExpandBootOptionProtocolNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                        UINTN* Count) {
  BootOptionNode node;
  // The path is judged before the out parameters, so a path of another kind gives EFI_UNSUPPORTED
  // even when Paths or Count is null.
  if (!ParseBootOptionNode(DevicePath, &node)) return EFI_UNSUPPORTED;
  if (Paths == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  *Paths = nullptr;
  *Count = 0;
  BOOT_OPTION_PROVIDER_PROTOCOL* provider = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&node.ProviderGuid, nullptr, reinterpret_cast<VOID**>(&provider));
  if (EFI_ERROR(status)) return status;
  if (provider == nullptr) return EFI_NOT_FOUND;
  UINT8* indexes = const_cast<UINT8*>(node.Indexes);
  status = provider->GetDevicePaths(provider, indexes, node.IndexCount, reinterpret_cast<VOID**>(Paths), Count);
  // The count decides here, not the status. Classes other than USB return their first answer,
  // whatever it was.
  if (*Count != 0 || !IsUsbClassProvider(&node.ProviderGuid)) return status;
  // USB devices show only some time after their host controller starts.
  ReleasePool(*Paths);
  *Paths = nullptr;
  UINTN delay = 0;
  // The status can be ignored: on failure delay stays 0, and the provider is still asked again,
  // just without a wait.
  GetUsbSettleDelay(&delay);
  // Stall takes microseconds, so 500 ms becomes 500000.
  gBS->Stall(delay * kMicrosecondsPerMillisecond);
  return provider->GetDevicePaths(provider, indexes, node.IndexCount, reinterpret_cast<VOID**>(Paths), Count);
}

}  // namespace bootmanager
