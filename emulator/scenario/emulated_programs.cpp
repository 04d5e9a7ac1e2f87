#include "emulator/scenario/emulated_programs.h"

#include <set>

#include "emulator/core/boot_log.h"
#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/uefi.h"

extern "C" EFI_STATUS EFIAPI BootManagerDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
extern "C" EFI_STATUS EFIAPI PlatformDataDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace emulator {
namespace {

// GetMemoryMap and ExitBootServices as an OS loader calls them: the buffer is
// allocated before the map is read, since the allocation itself changes the
// map key; a refused key is retried once with a fresh map.
EFI_STATUS HandOver(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  EFI_BOOT_SERVICES* bs = st->BootServices;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UINTN size = 0, key = 0, descriptor_size = 0;
    UINT32 version = 0;
    EFI_STATUS status = bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version);
    if (status != EFI_BUFFER_TOO_SMALL) return status;
    size += 4 * descriptor_size;
    VOID* map = nullptr;
    status = bs->AllocatePool(EfiLoaderData, size, &map);
    if (EFI_ERROR(status)) return status;
    status =
        bs->GetMemoryMap(&size, static_cast<EFI_MEMORY_DESCRIPTOR*>(map), &key, &descriptor_size, &version);
    if (!EFI_ERROR(status)) bs->ExitBootServices(image, key);  // ends the boot when it succeeds
    bs->FreePool(map);
  }
  return EFI_LOAD_ERROR;
}

// "osloader started from <device path> with 12 bytes of load options"; the
// core records the start in full, this is the line a person reads in order.
void LogStart(const std::string& name, EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  std::string from;
  if (st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                       reinterpret_cast<VOID**>(&loaded)) != EFI_SUCCESS ||
      loaded == nullptr)
    return;
  EFI_DEVICE_PATH_PROTOCOL* device = nullptr;
  if (loaded->DeviceHandle != nullptr &&
      st->BootServices->HandleProtocol(loaded->DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                       reinterpret_cast<VOID**>(&device)) == EFI_SUCCESS &&
      device != nullptr) {
    auto text =
        DevicePathToText({reinterpret_cast<const UINT8*>(device), path_bytes::Size(device)}, false, true);
    if (text) from = " from " + Ucs2ToUtf8(*text);
  }
  AppendBootLog("program", name + " started" + from + " with " + std::to_string(loaded->LoadOptionsSize) +
                               " bytes of load options");
}

ProgramEntry ScriptedProgram(const std::string& name, ProgramBehaviour behaviour) {
  return [name, behaviour](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) -> EFI_STATUS {
    LogStart(name, image, st);
    switch (behaviour.action) {
      case ProgramAction::HandOver:
        AppendBootLog("program", name + " takes the machine over");
        return HandOver(image, st);
      case ProgramAction::Reset:
        AppendBootLog("program", name + " resets the platform");
        st->RuntimeServices->ResetSystem(EfiResetCold, behaviour.status, 0, nullptr);
        return EFI_DEVICE_ERROR;  // not reached: a reset ends the boot
      case ProgramAction::Return:
        break;
    }
    AppendBootLog("program", name + " returns");
    return behaviour.status;
  };
}

void CollectPrograms(const board::Disk& disk, std::set<std::string>* names) {
  for (const board::Partition& partition : disk.partitions)
    for (const board::DiskFile& file : partition.files)
      if (!file.program.empty()) names->insert(file.program);
}

}  // namespace

void RegisterScenarioPrograms(ImageServices& images, const Scenario& scenario, size_t index,
                              RuntimeServices& runtime) {
  images.RegisterProgram(kBootManagerDriverProgram, &BootManagerDriverEntry, ImageKind::BootServiceDriver);
  images.RegisterProgram(kPlatformDataDriverProgram, &PlatformDataDriverEntry, ImageKind::BootServiceDriver);
  // The variable driver: from its start on the variable services answer, and
  // the drivers that wait for them may be dispatched.
  images.RegisterProgram(
      kVariableDriverProgram,
      [&runtime](EFI_HANDLE, EFI_SYSTEM_TABLE* st) -> EFI_STATUS {
        runtime.SetVariableServicesAvailable(true);
        EFI_HANDLE handle = nullptr;
        EFI_STATUS status = st->BootServices->InstallProtocolInterface(
            &handle, &EFI_VARIABLE_ARCH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, nullptr);
        if (EFI_ERROR(status)) return status;
        return st->BootServices->InstallProtocolInterface(&handle, &EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID,
                                                          EFI_NATIVE_INTERFACE, nullptr);
      },
      ImageKind::RuntimeDriver);

  std::set<std::string> names;
  for (const board::Disk& disk : scenario.board.disks) CollectPrograms(disk, &names);
  for (const board::UsbDevice& usb : scenario.board.usb)
    if (usb.disk) CollectPrograms(*usb.disk, &names);
  for (const board::FirmwareFile& file : scenario.board.firmware_files) names.insert(file.program);
  for (const board::NetworkCard& card : scenario.board.network_cards)
    if (!card.server_program.empty()) names.insert(card.server_program);
  for (const auto& [name, behaviour] : scenario.programs) names.insert(name);
  for (const std::string& name : names) {
    if (images.IsRegistered(name)) continue;
    images.RegisterProgram(name, ScriptedProgram(name, scenario.ProgramBehaviourOf(index, name)));
  }
  // Programs written in C++ by tests take precedence over everything above.
  for (const auto& [name, program] : scenario.custom_programs)
    images.RegisterProgram(name, program.entry, program.kind);
}

}  // namespace emulator
