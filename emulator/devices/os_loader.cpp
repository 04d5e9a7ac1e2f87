/*
 * Registers a boot program that first logs how it was started and then gives up boot services.
 * Both steps work from the image handle and system table passed to the program, so the log line is
 * built from the handle's loaded-image protocol and the BootCurrent variable. Logging has to come
 * first, because a successful ExitBootServices ends the boot.
 */
#include "emulator/devices/os_loader.h"

#include <cstdio>
#include <vector>

#include "emulator/core/boot_log.h"
#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "uefi/protocols/loaded_image.h"

namespace emulator {
namespace {

constexpr UINT32 kBootCurrentSize = sizeof(UINT16);

// A path without bytes gives an empty string, which RecordStart takes as "no device" or "no file";
// a path that cannot be turned into text gives a marker instead.
std::string PathText(const EFI_DEVICE_PATH_PROTOCOL* path) {
  path_bytes::Bytes bytes = path_bytes::Copy(path);
  if (bytes.empty()) return "";
  std::optional<std::u16string> text = DevicePathToText(bytes, false, true);
  return text ? std::string(text->begin(), text->end()) : "<malformed path>";
}

// Writes the start into the boot log. Everything it builds dies in here:
// the loader's own frame holds nothing when ExitBootServices ends the boot.
void RecordStart(const std::string& name, EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  VOID* interface = nullptr;
  std::string from = "an unknown device";
  UINT32 options = 0;
  if (!EFI_ERROR(bs->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) {
    auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
    VOID* device_path = nullptr;
    std::string device;
    if (loaded->DeviceHandle != nullptr &&
        !EFI_ERROR(bs->HandleProtocol(loaded->DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &device_path)))
      device = PathText(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(device_path));
    std::string file = loaded->FilePath != nullptr ? PathText(loaded->FilePath) : "";
    from = device.empty() ? file : file.empty() ? device : device + "/" + file;
    options = loaded->LoadOptionsSize;
  }
  UINT16 current = 0;
  UINTN size = kBootCurrentSize;
  UINT32 attributes = 0;
  char boot_current[32] = "BootCurrent not set";
  // Counts only when exactly two bytes come back: a longer variable fails the call, a shorter one
  // fails the size test. A value of 3 is logged as Boot0003.
  if (st->RuntimeServices->GetVariable(u"BootCurrent", &EFI_GLOBAL_VARIABLE_GUID, &attributes, &size,
                                       &current) == EFI_SUCCESS &&
      size == kBootCurrentSize)
    std::snprintf(boot_current, sizeof(boot_current), "BootCurrent Boot%04X", current);
  AppendBootLog("os-loader", name + ": started from " + from + "; " + boot_current + "; " +
                                 std::to_string(options) + " bytes of load options");
}

// Takes the memory map and calls ExitBootServices with its key; a key gone
// stale in between is fetched once more, as loaders do.
EFI_STATUS HandOver(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  EFI_STATUS status = EFI_SUCCESS;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UINTN map_size = 0, key = 0, descriptor_size = 0;
    UINT32 version = 0;
    // With no buffer and size 0 this call is meant to fail with EFI_BUFFER_TOO_SMALL, and in doing
    // so it fills in the map size and descriptor size used below.
    status = bs->GetMemoryMap(&map_size, nullptr, &key, &descriptor_size, &version);
    if (status != EFI_BUFFER_TOO_SMALL) return status;
    // Room for the descriptors the allocation itself adds.
    map_size += 4 * descriptor_size;
    VOID* map = nullptr;
    status = bs->AllocatePool(EfiLoaderData, map_size, &map);
    if (EFI_ERROR(status)) return status;
    // The key belongs to the map as it is at this call, so nothing may allocate or free memory
    // between here and ExitBootServices.
    status = bs->GetMemoryMap(&map_size, static_cast<EFI_MEMORY_DESCRIPTOR*>(map), &key, &descriptor_size,
                              &version);
    if (!EFI_ERROR(status)) status = bs->ExitBootServices(image, key);
    bs->FreePool(map);
  }
  return status;
}

}  // namespace

void RegisterOsLoader(const std::string& name) {
  // The name is captured by value, since the program runs long after the caller's string may be
  // gone.
  Platform::Current().Images().RegisterProgram(name, [name](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
    RecordStart(name, image, st);
    return HandOver(image, st);
  });
}

}  // namespace emulator
