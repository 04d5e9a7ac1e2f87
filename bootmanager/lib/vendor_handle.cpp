/*
 * Publishes a new handle whose device path is copied from a constant template and made distinct by
 * a counter value. The pool copy belongs to a PoolBuffer until the install succeeds, so a failed
 * install frees it.
 */
#include "lib/vendor_handle.h"

#include "lib/pool_buffer.h"
#include "lib/service_tables.h"

namespace bootmanager {
namespace {

#pragma pack(push, 1)
// Packed because device path nodes follow each other without padding: 20 + 16 + 4 = 40 bytes.
struct UNIQUE_VENDOR_DEVICE_PATH {
  VENDOR_DEVICE_PATH Vendor;
  UINT8 Data[16];
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(UNIQUE_VENDOR_DEVICE_PATH) == 40);

// The node length 36 covers the vendor header and Data but not the end node.
constexpr UNIQUE_VENDOR_DEVICE_PATH kUniqueVendorPath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {36, 0}},
     {0x0F0B1735, 0x87A0, 0x4193, {0xB2, 0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE}}},
    {},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}}};

}  // namespace

EFI_STATUS CreateUniqueVendorHandle(EFI_HANDLE* handle) {
  PoolBuffer<UNIQUE_VENDOR_DEVICE_PATH> path(
      AllocateCopyBootPool(sizeof(kUniqueVendorPath), &kUniqueVendorPath));
  if (!path) return EFI_OUT_OF_RESOURCES;
  UINT64 count = 0;
  gBS->GetNextMonotonicCount(&count);
  // Only the first 4 of the 16 Data bytes are filled; the rest stay zero from the template.
  const UINT32 low = static_cast<UINT32>(count);
  __builtin_memcpy(path.Get()->Data, &low, sizeof(low));
  const EFI_STATUS status =
      gBS->InstallProtocolInterface(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, path.Get());
  // Once installed the path is the handle's for the life of the driver.
  if (!EFI_ERROR(status)) (void)path.Release();
  return status;
}

}  // namespace bootmanager
