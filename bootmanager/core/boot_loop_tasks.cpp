// The default tasks of the device, driver and boot-loop milestones, and the
// recovery step of the main sequence.
#include "boot/boot_load_option.h"
#include "core/bds_entry.h"
#include "core/console_device_tasks.h"
#include "devices/device_connection.h"
#include "legacy/legacy_bios.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"
#include "options/variable_access.h"
#include "protocols/milestone_task.h"

namespace bootmanager {
namespace {

constexpr UINT32 kNonVolatileAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// The boot modes with a connect list of their own; the lists are empty on
// this board, so these modes connect nothing more than the others.
struct BootModeConnectList {
  UINT32 BootMode;
  const CONNECT_LIST_ENTRY* List;
};
constinit const CONNECT_LIST_ENTRY kNoDevices[] = {{nullptr, 0}};
constinit const BootModeConnectList kBootModeConnectLists[] = {
    {BOOT_WITH_MINIMAL_CONFIGURATION, kNoDevices},
    {BOOT_ASSUMING_NO_CONFIGURATION_CHANGES, kNoDevices},
    {BOOT_ON_S4_RESUME, kNoDevices},
};

EFI_STATUS BootOption(UINT16 number) {
  UINT32 crc = 0;
  EFI_STATUS status = GetBootOptionCrc(number, &crc);
  if (EFI_ERROR(status)) return status;
  return BootLoadOption(number, crc);
}

void BootMenuWork() {
  DispatchMeasuredMilestone(u"LegacyInit", MILESTONE_LEGACY_INIT, LegacyInit);
  BootOptionNamedBy(u"BootMenu");
}

}  // namespace

EFI_STATUS BootOptionNamedBy(const CHAR16* name) {
  UINTN size = 0;
  PoolBuffer<UINT16> value;
  if (EFI_ERROR(ReadGlobalVariable(name, nullptr, &size, reinterpret_cast<VOID**>(value.Out()))) || !value ||
      size < sizeof(UINT16))
    return EFI_NOT_FOUND;
  return BootOption(value.Get()[0]);
}

EFI_STATUS ConnectDevices(VOID* Context, UINT32 ContextSize) {
  CONNECT_DEVICES_CONTEXT context = {};
  // A hook may hand a smaller record; what it lacks counts as zero.
  if (Context != nullptr) MoveMemory(&context, Context, ContextSize < sizeof(context) ? ContextSize : sizeof(context));
  if (context.ConnectAll) {
    EFI_STATUS status = ConnectAllHandles();
    if (EFI_ERROR(status)) return status;
  } else {
    for (const BootModeConnectList& entry : kBootModeConnectLists)
      if (entry.BootMode == context.BootMode) ConnectDevicePathList(entry.List);
  }
  if (gDS != nullptr) gDS->Dispatch();
  return EFI_SUCCESS;
}

EFI_STATUS ConnectDrivers(VOID*, UINT32) {
  UINTN size = 0;
  PoolBuffer<UINT16> order;
  if (EFI_ERROR(ReadGlobalVariable(u"DriverOrder", nullptr, &size, reinterpret_cast<VOID**>(order.Out()))) || !order)
    return EFI_SUCCESS;
  // An odd last byte, which the operating system may leave, names no option.
  for (UINTN i = 0; i < size / sizeof(UINT16); ++i) {
    LoadOptionRecord* option = nullptr;
    if (EFI_ERROR(FindDriverOption(order.Get()[i], &option)) || option == nullptr) continue;
    if ((option->Attributes & LOAD_OPTION_ACTIVE) == 0) continue;
    StartDriverOptionImage(option->OptionNumber, option->ImageCrc);
  }
  return EFI_SUCCESS;
}

EFI_STATUS BootNext(VOID*, UINT32) {
  UINTN size = 0;
  PoolBuffer<UINT16> value;
  if (EFI_ERROR(ReadGlobalVariable(u"BootNext", nullptr, &size, reinterpret_cast<VOID**>(value.Out()))) || !value)
    return EFI_SUCCESS;
  // Deleted first, so that an option that hangs or resets is not tried again.
  if (EFI_ERROR(WriteGlobalVariable(u"BootNext", kNonVolatileAttributes, 0, nullptr))) return EFI_SUCCESS;
  if (size < sizeof(UINT16)) return EFI_SUCCESS;
  LoadOptionRecord* option = nullptr;
  if (EFI_ERROR(FindBootOption(value.Get()[0], &option)) || option == nullptr) return EFI_SUCCESS;
  const bool bootCategory = (option->Attributes & LOAD_OPTION_CATEGORY) == LOAD_OPTION_CATEGORY_BOOT;
  if (bootCategory && (option->Attributes & LOAD_OPTION_ACTIVE) == 0) return EFI_SUCCESS;  // refused
  BootOption(option->OptionNumber);
  return EFI_SUCCESS;
}

EFI_STATUS BootOrder(VOID*, UINT32) {
  UINTN size = 0;
  PoolBuffer<UINT16> order;
  EFI_STATUS status = ReadGlobalVariable(u"BootOrder", nullptr, &size, reinterpret_cast<VOID**>(order.Out()));
  if (EFI_ERROR(status)) return status;
  for (UINTN i = 0; order && i < size / sizeof(UINT16); ++i) {
    LoadOptionRecord* option = nullptr;
    if (EFI_ERROR(FindBootOption(order.Get()[i], &option)) || option == nullptr) continue;
    if ((option->Attributes & LOAD_OPTION_ACTIVE) == 0) continue;
    // An image that came back with success hands over to the boot menu.
    if (BootOption(option->OptionNumber) == EFI_SUCCESS) BootMenuWork();
  }
  return EFI_SUCCESS;
}

EFI_STATUS BootMenu(VOID*, UINT32) {
  BootMenuWork();
  return EFI_SUCCESS;
}

void RecoveryStep() {
  ReportProgress(4, 0, 1, 0);
  if (mBootMode == BOOT_IN_RECOVERY_MODE) {
    BootOptionNamedBy(u"Recovery");
    return;
  }
  ReportProgress(4, 1, 1, 0);
}

}  // namespace bootmanager
