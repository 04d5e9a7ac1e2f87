// The handle and protocol database, with open-protocol information,
// protocol notifications, LocateDevicePath and the driver-model connection
// services (ConnectController / DisconnectController, in
// controller_connection.cpp).
//
// Handles are opaque: an EFI_HANDLE is only ever looked up, never
// dereferenced, so an unknown, stale or foreign handle is answered with
// EFI_INVALID_PARAMETER. A handle dies with its last protocol; its value is
// never reused. Handles are listed in creation order, the protocols of a
// handle in installation order.
//
// The services never hold a reference into the database across a call into
// booting code (a driver's Start, a notify function): such calls may install
// and uninstall anything, so every step looks its records up again.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "emulator/core/guid.h"
#include "uefi/boot_services.h"

namespace emulator {

class CallCounters;
class EventServices;
class MemoryServices;
class ScratchMemory;

class HandleDatabase {
 public:
  HandleDatabase(EventServices& events, MemoryServices& memory, ScratchMemory& scratch,
                 CallCounters& counters);
  HandleDatabase(const HandleDatabase&) = delete;
  HandleDatabase& operator=(const HandleDatabase&) = delete;
  ~HandleDatabase();

  // The agent that HandleProtocol opens with (the DXE core's image handle).
  void SetCoreImageHandle(EFI_HANDLE handle) { core_image_ = handle; }

  EFI_STATUS InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                      VOID* interface);
  EFI_STATUS ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* old_interface,
                                        VOID* new_interface);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* interface);
  // The (GUID, interface) pairs of the multiple-interface services, already taken off the va_list.
  using InterfacePairs = std::span<const std::pair<const EFI_GUID*, VOID*>>;
  EFI_STATUS InstallMultipleProtocolInterfaces(EFI_HANDLE* handle, InterfacePairs pairs);
  EFI_STATUS UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, InterfacePairs pairs);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface);
  EFI_STATUS OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface, EFI_HANDLE agent,
                          EFI_HANDLE controller, UINT32 attributes);
  EFI_STATUS CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                           EFI_HANDLE controller);
  EFI_STATUS OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                     EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** protocols, UINTN* count);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, VOID** registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* search_key,
                          UINTN* buffer_size, EFI_HANDLE* buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* search_key,
                                UINTN* count, EFI_HANDLE** buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface);
  EFI_STATUS LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE* device);
  EFI_STATUS ConnectController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                               EFI_DEVICE_PATH_PROTOCOL* remaining, BOOLEAN recursive);
  EFI_STATUS DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver_image, EFI_HANDLE child);

  // Host-side views for tests and the other emulator libraries.
  bool IsValid(EFI_HANDLE handle) const { return live_.count(handle) != 0; }
  std::vector<EFI_HANDLE> Handles() const;  // creation order
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const;
  VOID* Interface(EFI_HANDLE handle, const EFI_GUID& protocol) const;  // null when absent
  std::vector<EFI_GUID> Protocols(EFI_HANDLE handle) const;
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> OpenInformation(EFI_HANDLE handle,
                                                                   const EFI_GUID& protocol) const;
  // The handles opened BY_CHILD_CONTROLLER on `controller`'s protocols, in order.
  std::vector<EFI_HANDLE> Children(EFI_HANDLE controller) const;
  // Closes every open whose agent is `agent` (an image being unloaded).
  void CloseOpensBy(EFI_HANDLE agent);
  // 1 for the first handle the platform created.
  UINT64 HandleNumber(EFI_HANDLE handle) const;

 private:
  struct OpenEntry {
    EFI_HANDLE agent;
    EFI_HANDLE controller;
    UINT32 attributes;
    UINT32 count;
  };
  struct ProtocolEntry {
    const EFI_GUID* guid;  // points into guids_
    VOID* interface;
    std::vector<OpenEntry> opens;
  };
  struct HandleRecord {
    UINT64 number;
    std::vector<ProtocolEntry> protocols;
  };
  struct Registration {
    EFI_GUID protocol;
    EFI_EVENT event;
    std::deque<EFI_HANDLE> fresh;  // handles not yet returned for this registration
  };

  HandleRecord* Find(EFI_HANDLE handle) const;
  static ProtocolEntry* FindProtocol(HandleRecord* record, const EFI_GUID& protocol);
  const EFI_GUID* Intern(const EFI_GUID& guid);
  HandleRecord* NewHandle();
  void RemoveProtocol(HandleRecord* record, const EFI_GUID& protocol);
  void NotifyInstalled(EFI_HANDLE handle, const EFI_GUID& protocol);
  void OnEventClosed(EFI_EVENT event);
  Registration* FindRegistration(VOID* key) const;
  EFI_HANDLE NextFresh(Registration* registration);
  // Disconnects every driver that has `protocol` open BY_DRIVER on `handle`;
  // true when none holds it any more.
  bool ReleaseDriverOpens(EFI_HANDLE handle, const EFI_GUID& protocol);
  EFI_STATUS ConnectSingleController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                                     EFI_DEVICE_PATH_PROTOCOL* remaining);
  void Revive(HandleRecord* record);

  EventServices& events_;
  MemoryServices& memory_;
  ScratchMemory& scratch_;
  CallCounters& counters_;
  UINTN connect_depth_ = 0;
  EFI_HANDLE core_image_ = nullptr;
  std::set<EFI_GUID, GuidLess> guids_;
  UINT64 next_number_ = 1;
  // Records stay allocated after their handle dies, so a stale EFI_HANDLE never aliases a new one.
  std::vector<std::unique_ptr<HandleRecord>> records_;
  std::unordered_map<EFI_HANDLE, HandleRecord*> live_;
  std::map<UINT64, HandleRecord*> order_;
  std::vector<std::unique_ptr<Registration>> registrations_;
  std::unordered_map<VOID*, Registration*> live_registrations_;
};

}  // namespace emulator
