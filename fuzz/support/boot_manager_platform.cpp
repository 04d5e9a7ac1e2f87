/*
 * Prepares the emulated platform for the boot manager's code once per process and turns an input's
 * variable records into load options. The service tables, image handle and text protocols are set
 * up behind a function-local static, so later calls only return the same platform. Options must be
 * loaded after BeginInput, which would otherwise empty the store again.
 */
#include "fuzz/support/boot_manager_platform.h"

#include "core/bds_entry.h"
#include "emulator/devicepath/device_path_text.h"
#include "devices/platform_boot_configuration.h"
#include "lib/service_tables.h"
#include "options/essential_variables.h"
#include "options/load_option_lists.h"
#include "uefi/protocols/device_path_text.h"

namespace fuzz {
namespace {

// The driver frees what the text protocols return with FreePool.
void* Pool(UINTN size) { return emulator::AllocatePool(size); }

constexpr EFI_GUID kImageHandleGuid = {
    0x6E1F0E53, 0x6C2B, 0x4F0A, {0x9D, 0x43, 0x1A, 0x52, 0x7E, 0x04, 0x9B, 0x11}};

FuzzPlatform& Build() {
  FuzzPlatform& platform = FuzzPlatform::Get();
  emulator::Platform& emulated = platform.Emulator();
  bootmanager::InitializeServiceTables(nullptr, emulated.SystemTable());
  emulator::SetDevicePathTextAllocator(Pool);
  static int image;
  EFI_HANDLE handle = nullptr;
  // The interface is the address of a static, so it stays valid after Build returns.
  emulated.Handles().InstallProtocolInterface(&handle, &kImageHandleGuid, EFI_NATIVE_INTERFACE, &image);
  bootmanager::mImageHandle = handle;
  // A null handle asks for a new one; without this reset the protocol would be added to the image
  // handle.
  handle = nullptr;
  emulated.Handles().InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, emulator::DevicePathFromTextProtocol());
  handle = nullptr;
  emulated.Handles().InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, emulator::DevicePathToTextProtocol());
  return platform;
}

}  // namespace

FuzzPlatform& BootManagerPlatform() {
  static FuzzPlatform& platform = Build();
  return platform;
}

void LoadOptionsFromRecords(FuzzInput& input, std::span<const RecordVariable> kinds) {
  BootManagerPlatform().StoreVariableRecords(input, kinds);
  bootmanager::ReadPlatformBootConfiguration();
  bootmanager::DiscoverBmEssentialVariable();
  bootmanager::InitializeLoadOptions();
}

}  // namespace fuzz
