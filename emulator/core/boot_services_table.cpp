// The EFI_BOOT_SERVICES members: EFIAPI entry points that count the call,
// advance the virtual clock, and hand over to the current platform's
// services. They are noexcept: no exception may leave into booting code.
#include <cstring>

#include "emulator/core/crc32.h"
#include "emulator/core/platform.h"
#include "emulator/core/service_tables.h"

namespace emulator {
namespace {

// Longest (GUID, interface) list taken from a multiple-interface call; a
// list without its null terminator ends here instead of walking the stack.
constexpr size_t kMaxInterfacePairs = 64;

// The entry points call this first, before they look at their arguments, so a call that is then
// refused has still been counted and has still cost virtual time. The name is the one the call is
// recorded under and should match the service.
Platform& Enter(std::string_view name) {
  Platform& platform = Platform::Current();
  platform.ServiceCall(name);
  return platform;
}

// The returned value is the previous level, which the caller hands to RestoreTPL; the two calls
// form a pair.
EFI_TPL EFIAPI RaiseTPL(EFI_TPL new_tpl) noexcept { return Enter("RaiseTPL").Events().RaiseTPL(new_tpl); }

VOID EFIAPI RestoreTPL(EFI_TPL old_tpl) noexcept { Enter("RestoreTPL").Events().RestoreTPL(old_tpl); }

EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                EFI_PHYSICAL_ADDRESS* memory) noexcept {
  return Enter("AllocatePages").Memory().AllocatePages(type, memory_type, pages, memory);
}

EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) noexcept {
  return Enter("FreePages").Memory().FreePages(memory, pages);
}

// The key returned through map_key is what ExitBootServices expects. An allocation or a free
// between the two calls changes the map and makes the key stale.
EFI_STATUS EFIAPI GetMemoryMap(UINTN* map_size, EFI_MEMORY_DESCRIPTOR* map, UINTN* map_key,
                               UINTN* descriptor_size, UINT32* descriptor_version) noexcept {
  return Enter("GetMemoryMap")
      .Memory()
      .GetMemoryMap(map_size, map, map_key, descriptor_size, descriptor_version);
}

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) noexcept {
  return Enter("AllocatePool").Memory().AllocatePool(type, size, buffer);
}

EFI_STATUS EFIAPI FreePool(VOID* buffer) noexcept { return Enter("FreePool").Memory().FreePool(buffer); }

// Shares its implementation with CreateEventEx. The null argument is the event group, which this
// older service cannot name.
EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID* context,
                              EFI_EVENT* event) noexcept {
  return Enter("CreateEvent").Events().CreateEvent(type, tpl, notify, context, nullptr, event);
}

EFI_STATUS EFIAPI SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time) noexcept {
  return Enter("SetTimer").Events().SetTimer(event, type, trigger_time);
}

EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index) noexcept {
  return Enter("WaitForEvent").Events().WaitForEvent(count, events, index);
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) noexcept {
  return Enter("SignalEvent").Events().SignalEvent(event);
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) noexcept {
  return Enter("CloseEvent").Events().CloseEvent(event);
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event) noexcept {
  return Enter("CheckEvent").Events().CheckEvent(event);
}

// A handle variable holding null asks for a new handle, which is written back through the pointer;
// that is why this takes EFI_HANDLE* where the uninstall call takes the handle itself.
EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                           EFI_INTERFACE_TYPE type, VOID* interface) noexcept {
  return Enter("InstallProtocolInterface")
      .Handles()
      .InstallProtocolInterface(handle, protocol, type, interface);
}

EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* old_interface,
                                             VOID* new_interface) noexcept {
  return Enter("ReinstallProtocolInterface")
      .Handles()
      .ReinstallProtocolInterface(handle, protocol, old_interface, new_interface);
}

EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                             VOID* interface) noexcept {
  return Enter("UninstallProtocolInterface")
      .Handles()
      .UninstallProtocolInterface(handle, protocol, interface);
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface) noexcept {
  return Enter("HandleProtocol").Handles().HandleProtocol(handle, protocol, interface);
}

EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event,
                                         VOID** registration) noexcept {
  return Enter("RegisterProtocolNotify").Handles().RegisterProtocolNotify(protocol, event, registration);
}

// Fills a buffer of the caller, with buffer_size in bytes. LocateHandleBuffer below instead
// allocates the buffer and gives a count of handles.
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* search_key,
                               UINTN* buffer_size, EFI_HANDLE* buffer) noexcept {
  return Enter("LocateHandle").Handles().LocateHandle(type, protocol, search_key, buffer_size, buffer);
}

EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                                   EFI_HANDLE* device) noexcept {
  return Enter("LocateDevicePath").Handles().LocateDevicePath(protocol, path, device);
}

// The platform itself keeps this state, as it does for ExitBootServices, the monotonic count and
// the watchdog; most other services belong to its memory, event, handle or image part.
EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID* guid, VOID* table) noexcept {
  return Enter("InstallConfigurationTable").InstallConfigurationTable(guid, table);
}

EFI_STATUS EFIAPI LoadImage(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL* path,
                            VOID* source, UINTN source_size, EFI_HANDLE* image) noexcept {
  return Enter("LoadImage").Images().LoadImage(boot_policy, parent, path, source, source_size, image);
}

EFI_STATUS EFIAPI StartImage(EFI_HANDLE image, UINTN* exit_data_size, CHAR16** exit_data) noexcept {
  return Enter("StartImage").Images().StartImage(image, exit_data_size, exit_data);
}

// The status and exit data given here become the result of the StartImage call that is running the
// image.
EFI_STATUS EFIAPI Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exit_data_size,
                       CHAR16* exit_data) noexcept {
  return Enter("Exit").Images().Exit(image, status, exit_data_size, exit_data);
}

EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE image) noexcept {
  return Enter("UnloadImage").Images().UnloadImage(image);
}

// Success ends the boot, and EndBoot never comes back, so the booting code sees this return only
// when the call was refused. The way out of a RunBoot is longjmp, not an exception, so noexcept
// does not stand in its way.
EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE image, UINTN map_key) noexcept {
  return Enter("ExitBootServices").ExitBootServices(image, map_key);
}

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* count) noexcept {
  return Enter("GetNextMonotonicCount").GetNextMonotonicCount(count);
}

EFI_STATUS EFIAPI Stall(UINTN microseconds) noexcept {
  Platform& platform = Enter("Stall");
  // Far beyond any limit; keeps the tick count from overflowing.
  UINT64 capped = microseconds > (UINT64{1} << 40) ? (UINT64{1} << 40) : microseconds;
  // The stall is a step of the virtual clock, on top of what Enter has charged: 50 microseconds
  // are 500 ticks of 100 ns. At the cap of 2^40 microseconds the step is about 12.7 days, or
  // 1.1e13 ticks, which fits easily in 64 bits.
  platform.Clock().Advance(capped * kTicksPerMicrosecond);
  return EFI_SUCCESS;
}

// The two unnamed parameters, the size and text of the watchdog data, are dropped. The code is
// kept because a boot that ends by watchdog reports it as its status.
EFI_STATUS EFIAPI SetWatchdogTimer(UINTN timeout, UINT64 code, UINTN, CHAR16*) noexcept {
  return Enter("SetWatchdogTimer").SetWatchdogTimer(timeout, code);
}

EFI_STATUS EFIAPI ConnectController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                                    EFI_DEVICE_PATH_PROTOCOL* remaining, BOOLEAN recursive) noexcept {
  return Enter("ConnectController")
      .Handles()
      .ConnectController(controller, driver_images, remaining, recursive);
}

EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver_image,
                                       EFI_HANDLE child) noexcept {
  return Enter("DisconnectController").Handles().DisconnectController(controller, driver_image, child);
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface,
                               EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) noexcept {
  return Enter("OpenProtocol")
      .Handles()
      .OpenProtocol(handle, protocol, interface, agent, controller, attributes);
}

EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                EFI_HANDLE controller) noexcept {
  return Enter("CloseProtocol").Handles().CloseProtocol(handle, protocol, agent, controller);
}

EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries,
                                          UINTN* count) noexcept {
  return Enter("OpenProtocolInformation").Handles().OpenProtocolInformation(handle, protocol, entries, count);
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocols, UINTN* count) noexcept {
  return Enter("ProtocolsPerHandle").Handles().ProtocolsPerHandle(handle, protocols, count);
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* search_key,
                                     UINTN* count, EFI_HANDLE** buffer) noexcept {
  return Enter("LocateHandleBuffer").Handles().LocateHandleBuffer(type, protocol, search_key, count, buffer);
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface) noexcept {
  return Enter("LocateProtocol").Handles().LocateProtocol(protocol, registration, interface);
}

// The (GUID, interface) pairs of an EFIAPI argument list, up to the null GUID.
struct InterfacePairs {
  // Fixed storage in the caller's frame, so collecting the arguments allocates nothing. Only the
  // first count entries have been read from the call.
  std::pair<const EFI_GUID*, VOID*> pairs[kMaxInterfacePairs];
  size_t count = 0;
  bool terminated = false;  // false: no null GUID came within kMaxInterfacePairs
};

// The list is taken by reference, so the caller's va_list is the one that advances and the one it
// must end. The arguments g1, i1, g2, i2, null give count 2 and terminated true.
InterfacePairs TakePairs(__builtin_ms_va_list& args) {
  InterfacePairs list;
  // The null GUID has to be read inside this loop. After 64 full pairs the loop stops without
  // looking further, so 63 pairs are the most that come back as terminated.
  while (list.count < kMaxInterfacePairs) {
    const EFI_GUID* guid = __builtin_va_arg(args, const EFI_GUID*);
    // Tested before the interface is read, because the terminator stands alone: reading a partner
    // for it would take an argument the caller did not pass.
    if (guid == nullptr) {
      list.terminated = true;
      break;
    }
    VOID* interface = __builtin_va_arg(args, VOID*);
    list.pairs[list.count++] = {guid, interface};
  }
  return list;
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* handle, ...) noexcept {
  Platform& platform = Enter("InstallMultipleProtocolInterfaces");
  // EFIAPI functions receive their arguments by the Microsoft x64 convention. On a host with
  // another convention the ordinary va_list would look for them in the wrong places, hence the ms
  // builtins here and in TakePairs.
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  InterfacePairs list = TakePairs(args);
  __builtin_ms_va_end(args);
  // Refuses the whole call before the handle database sees any pair, so a list without an end
  // installs nothing.
  if (!list.terminated) return EFI_INVALID_PARAMETER;
  // The pointer and count refer to the local list, which lives only until this function returns.
  return platform.Handles().InstallMultipleProtocolInterfaces(handle, {list.pairs, list.count});
}

// Takes the handle by value, since removing interfaces never has to hand a new one back. The rest
// mirrors the install call, including the limit on pairs.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...) noexcept {
  Platform& platform = Enter("UninstallMultipleProtocolInterfaces");
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  InterfacePairs list = TakePairs(args);
  __builtin_ms_va_end(args);
  if (!list.terminated) return EFI_INVALID_PARAMETER;
  return platform.Handles().UninstallMultipleProtocolInterfaces(handle, {list.pairs, list.count});
}

EFI_STATUS EFIAPI CalculateCrc32(const VOID* data, UINTN size, UINT32* crc) noexcept {
  Enter("CalculateCrc32");
  // Zero bytes count as an invalid argument, not as an empty checksum, and *crc stays untouched on
  // this path.
  if (data == nullptr || size == 0 || crc == nullptr) return EFI_INVALID_PARAMETER;
  *crc = ComputeCrc32(data, size);
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMem(VOID* destination, const VOID* source, UINTN length) noexcept {
  Enter("CopyMem");
  // memmove, because source and destination may overlap. The length test matters for null
  // pointers, which the C library does not allow even with a length of zero.
  if (length != 0) std::memmove(destination, source, length);
}

VOID EFIAPI SetMem(VOID* buffer, UINTN size, UINT8 value) noexcept {
  Enter("SetMem");
  // The UEFI order is size, then value, and memset wants them the other way round. Both are
  // integers, so a mix-up would compile.
  if (size != 0) std::memset(buffer, value, size);
}

// With a null group this does the same as CreateEvent.
EFI_STATUS EFIAPI CreateEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const VOID* context,
                                const EFI_GUID* group, EFI_EVENT* event) noexcept {
  return Enter("CreateEventEx").Events().CreateEvent(type, tpl, notify, context, group, event);
}

}  // namespace

// Builds the table in a fixed order: clear everything, fill in the header, set the pointers,
// compute the checksum. A member without an assignment stays null, and booting code that calls it
// would jump to address zero.
void FillBootServices(EFI_BOOT_SERVICES* t) {
  *t = {};
  t->Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  // The major version is in the upper half and ten times the minor in the lower: (2 << 16) | 70 =
  // 0x00020046, UEFI 2.7.
  t->Hdr.Revision = (2 << 16) | 70;
  t->Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  t->RaiseTPL = RaiseTPL;
  t->RestoreTPL = RestoreTPL;
  t->AllocatePages = AllocatePages;
  t->FreePages = FreePages;
  t->GetMemoryMap = GetMemoryMap;
  t->AllocatePool = AllocatePool;
  t->FreePool = FreePool;
  t->CreateEvent = CreateEvent;
  t->SetTimer = SetTimer;
  t->WaitForEvent = WaitForEvent;
  // The compiler catches a wrong function only if its signature differs. SignalEvent, CloseEvent
  // and CheckEvent all take one event and return a status, so swapping them would go unnoticed.
  t->SignalEvent = SignalEvent;
  t->CloseEvent = CloseEvent;
  t->CheckEvent = CheckEvent;
  t->InstallProtocolInterface = InstallProtocolInterface;
  t->ReinstallProtocolInterface = ReinstallProtocolInterface;
  t->UninstallProtocolInterface = UninstallProtocolInterface;
  t->HandleProtocol = HandleProtocol;
  t->RegisterProtocolNotify = RegisterProtocolNotify;
  t->LocateHandle = LocateHandle;
  t->LocateDevicePath = LocateDevicePath;
  t->InstallConfigurationTable = InstallConfigurationTable;
  t->LoadImage = LoadImage;
  t->StartImage = StartImage;
  t->Exit = Exit;
  t->UnloadImage = UnloadImage;
  t->ExitBootServices = ExitBootServices;
  t->GetNextMonotonicCount = GetNextMonotonicCount;
  t->Stall = Stall;
  t->SetWatchdogTimer = SetWatchdogTimer;
  t->ConnectController = ConnectController;
  t->DisconnectController = DisconnectController;
  t->OpenProtocol = OpenProtocol;
  t->CloseProtocol = CloseProtocol;
  t->OpenProtocolInformation = OpenProtocolInformation;
  t->ProtocolsPerHandle = ProtocolsPerHandle;
  t->LocateHandleBuffer = LocateHandleBuffer;
  t->LocateProtocol = LocateProtocol;
  t->InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  t->UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  t->CalculateCrc32 = CalculateCrc32;
  t->CopyMem = CopyMem;
  t->SetMem = SetMem;
  t->CreateEventEx = CreateEventEx;
  // Must stay last: the checksum covers the header and the pointers behind it, so a member changed
  // after this line would leave it stale.
  UpdateTableHeaderCrc(&t->Hdr);
}

}  // namespace emulator
