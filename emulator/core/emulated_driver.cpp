/*
 * Connects the UEFI driver binding to a C++ object and records, in opens_ and children_, what that
 * object did through the boot services. Install creates the image handle and publishes the
 * binding, whose thunks lead back to the virtual members. A driver's Start fills the two lists
 * through Open and AddChild, and the default Stop empties them through RemoveChild and
 * CloseDriverOpens. Uninstall disconnects the controllers found in the lists and then clears
 * whatever remains. The device path installed on a child lies in its record, so the record must
 * outlive that protocol.
 */
#include "emulator/core/emulated_driver.h"

#include <algorithm>

#include "emulator/core/platform.h"

namespace emulator {

// The binding must stay the first member of Block: Owner casts the protocol pointer straight back
// to the Block to find the object. Both handles in the binding are null until Install fills them
// in.
EmulatedDriver::EmulatedDriver(std::string name, UINT32 version) : name_(std::move(name)) {
  block_.binding = {SupportedThunk, StartThunk, StopThunk, version, nullptr, nullptr};
  block_.owner = this;
}

EmulatedDriver::~EmulatedDriver() { Uninstall(); }

// The serial and the image handle are checked first because a handle means something only on the
// platform that issued it; otherwise just the local lists are dropped. At the end platform_
// returns to its value from before Install, which lets a derived destructor call this and the base
// destructor call it again.
void EmulatedDriver::Uninstall() {
  Platform* platform = Platform::CurrentOrNull();
  if (platform == nullptr || platform->Serial() != platform_ || !platform->Handles().IsValid(image_)) {
    opens_.clear();
    children_.clear();
    return;
  }
  HandleDatabase& handles = platform->Handles();
  if (!platform->LastBootEnd()) {
    // Let go of every controller first: the interfaces of the children live in this object.
    std::vector<EFI_HANDLE> controllers;
    // One controller can appear in several opens and again as the parent of children, yet it
    // should be disconnected once.
    auto add = [&](EFI_HANDLE controller) {
      if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end())
        controllers.push_back(controller);
    };
    for (const auto& open : opens_)
      if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) add(open.handle);
    for (const auto& child : children_) add(child.controller);
    // DisconnectController leads back into Stop, which erases from opens_ and children_, so the
    // loop walks a separate list. Stopping one controller can also remove the handle of a later
    // one, hence the validity test on each turn.
    for (EFI_HANDLE controller : controllers)
      if (handles.IsValid(controller)) handles.DisconnectController(controller, image_, nullptr);
    // A Stop that returned without closing what its Start opened is a fault of the driver.
    size_t held = std::count_if(opens_.begin(), opens_.end(), [](const DriverOpen& open) {
      return (open.attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER)) != 0;
    });
    if (held != 0)
      platform->Faults().Record("driver-teardown",
                                name_ + " still held " + std::to_string(held) + " opens after stopping");
  }
  // Whatever is still open names an agent that is going away.
  handles.CloseOpensBy(image_);
  opens_.clear();
  children_.clear();
  // This goes to the handle database directly, not through the boot services, because it also runs
  // after the boot has ended.
  handles.UninstallProtocolInterface(image_, &EFI_DRIVER_BINDING_PROTOCOL_GUID, &block_.binding);
  platform_ = 0;
}

// The serial is stored before the binding is installed, so even when the installation fails
// Uninstall still recognises the platform and cleans up.
EFI_STATUS EmulatedDriver::Install() {
  Platform& platform = Platform::Current();
  image_ = platform.Images().CreateBuiltinImage(name_, ImageKind::BootServiceDriver);
  platform_ = platform.Serial();
  block_.binding.ImageHandle = image_;
  block_.binding.DriverBindingHandle = image_;
  return BootServices()->InstallProtocolInterface(&image_, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                                  EFI_NATIVE_INTERFACE, &block_.binding);
}

EFI_BOOT_SERVICES* EmulatedDriver::BootServices() const { return Platform::Current().BootServices(); }

std::vector<EFI_HANDLE> EmulatedDriver::ChildrenOf(EFI_HANDLE controller) const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& child : children_)
    if (child.controller == controller) handles.push_back(child.handle);
  return handles;
}

EFI_STATUS EmulatedDriver::TestProtocol(EFI_HANDLE controller, const EFI_GUID& protocol) {
  return BootServices()->OpenProtocol(controller, &protocol, nullptr, image_, controller,
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

EFI_STATUS EmulatedDriver::Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface,
                                EFI_HANDLE controller, UINT32 attributes) {
  EFI_STATUS status =
      BootServices()->OpenProtocol(handle, &protocol, interface, image_, controller, attributes);
  if (status != EFI_SUCCESS || attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return status;
  // The database counts a repeated open in the entry it has; one record per entry is what Close needs.
  for (auto& open : opens_) {
    if (open.handle == handle && open.controller == controller && open.protocol == protocol) {
      // Merging keeps the stronger use visible: a GET_PROTOCOL open (0x02) followed by BY_DRIVER
      // (0x10) leaves 0x12, and Uninstall's BY_DRIVER test finds the controller.
      open.attributes |= attributes;
      return status;
    }
  }
  opens_.push_back({handle, protocol, controller, attributes});
  return status;
}

// The record goes whatever CloseProtocol answers, so a failed close is reported once and not tried
// again by a later Stop.
EFI_STATUS EmulatedDriver::Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller) {
  // CloseProtocol ends every open of this agent for the controller, so every record of it goes.
  std::erase_if(opens_, [&](const DriverOpen& open) {
    return open.handle == handle && open.controller == controller && open.protocol == protocol;
  });
  return BootServices()->CloseProtocol(handle, &protocol, image_, controller);
}

EFI_STATUS EmulatedDriver::OpenByChild(EFI_HANDLE controller, const EFI_GUID& protocol, EFI_HANDLE child) {
  VOID* interface = nullptr;
  return Open(controller, protocol, &interface, child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
}

// Matches on the handle alone, so opens made on behalf of children count too. An error does not
// end the loop; the last one is returned after every copy has been tried.
EFI_STATUS EmulatedDriver::CloseDriverOpens(EFI_HANDLE controller) {
  EFI_STATUS result = EFI_SUCCESS;
  // Close erases from opens_: take a copy of what is to be closed first.
  std::vector<DriverOpen> on_controller;
  for (const auto& open : opens_)
    if (open.handle == controller) on_controller.push_back(open);
  for (const auto& open : on_controller) {
    EFI_STATUS status = Close(open.handle, open.protocol, open.controller);
    if (EFI_ERROR(status)) result = status;
  }
  return result;
}

EFI_STATUS EmulatedDriver::AddChild(EFI_HANDLE controller, const EFI_GUID& parent_protocol,
                                    const EFI_DEVICE_PATH_PROTOCOL* node,
                                    const std::vector<std::pair<EFI_GUID, VOID*>>& protocols,
                                    EFI_HANDLE* child) {
  EFI_BOOT_SERVICES* bs = BootServices();
  VOID* parent_path = nullptr;
  bs->HandleProtocol(controller, &EFI_DEVICE_PATH_PROTOCOL_GUID, &parent_path);
  // The record is built first because the protocol database is given a pointer to the path held in
  // it, which a local could not provide after the return.
  Child record{controller, nullptr, parent_protocol,
               path_bytes::AppendNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent_path), node), protocols};
  if (record.device_path.empty()) return EFI_INVALID_PARAMETER;
  children_.push_back(std::move(record));
  // An index remains right if children_ grows and moves its storage during the service calls
  // below; a reference would not.
  const size_t index = children_.size() - 1;

  // Notifications wait until the child has all of its protocols.
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  // The handle in the record is still null here, so this first installation creates the child's
  // handle and the following ones add to it.
  EFI_STATUS status =
      bs->InstallProtocolInterface(&children_[index].handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                   EFI_NATIVE_INTERFACE, path_bytes::View(children_[index].device_path));
  for (size_t i = 0; i < children_[index].protocols.size() && !EFI_ERROR(status); ++i) {
    auto& [guid, interface] = children_[index].protocols[i];
    status = bs->InstallProtocolInterface(&children_[index].handle, &guid, EFI_NATIVE_INTERFACE, interface);
  }
  bs->RestoreTPL(old);
  EFI_HANDLE handle = children_[index].handle;
  // RemoveChild copes with a half-built child. With a null handle it only erases the record;
  // otherwise protocols that were never installed answer EFI_NOT_FOUND, which it accepts.
  if (EFI_ERROR(status)) {
    RemoveChild(controller, handle);
    return status;
  }
  // This open ties parent and child together in the database: it is how DisconnectController finds
  // the children to pass to Stop.
  status = OpenByChild(controller, parent_protocol, handle);
  if (EFI_ERROR(status)) {
    RemoveChild(controller, handle);
    return status;
  }
  if (child != nullptr) *child = handle;
  return EFI_SUCCESS;
}

// Gives up the parent open, the protocols and the device path in that order, and erases the record
// last. The list of removed protocols uses the platform's scratch memory, since a boot that ends
// inside a service skips this frame's destructors.
EFI_STATUS EmulatedDriver::RemoveChild(EFI_HANDLE controller, EFI_HANDLE child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const Child& c) { return c.controller == controller && c.handle == child; });
  if (it == children_.end()) return EFI_NOT_FOUND;
  EFI_BOOT_SERVICES* bs = BootServices();
  Child& record = *it;
  if (record.handle != nullptr) {
    Close(controller, record.parent_protocol, record.handle);
    // Uninstall in reverse; if a driver on the child refuses, put the child back as it was.
    ScratchVector<size_t> removed(&Platform::Current().Scratch());
    EFI_STATUS status = EFI_SUCCESS;
    // Counts down without going below zero in an unsigned index. With three protocols where number
    // 1 is refused, 2 is uninstalled, the loop stops at 1, and removed holds only 2, which is then
    // installed again.
    for (size_t i = record.protocols.size(); i-- > 0 && status != EFI_ACCESS_DENIED;) {
      status = bs->UninstallProtocolInterface(record.handle, &record.protocols[i].first,
                                              record.protocols[i].second);
      if (status == EFI_SUCCESS) removed.push_back(i);
      if (status == EFI_NOT_FOUND) status = EFI_SUCCESS;  // it never got this one
    }
    if (status == EFI_SUCCESS)
      status = bs->UninstallProtocolInterface(record.handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                              path_bytes::View(record.device_path));
    if (status != EFI_SUCCESS && status != EFI_NOT_FOUND) {
      for (auto i = removed.rbegin(); i != removed.rend(); ++i)
        bs->InstallProtocolInterface(&record.handle, &record.protocols[*i].first, EFI_NATIVE_INTERFACE,
                                     record.protocols[*i].second);
      // The parent open was closed before the protocols were touched, so a child that stays needs
      // it back.
      OpenByChild(controller, record.parent_protocol, record.handle);
      return status;
    }
  }
  children_.erase(it);
  return EFI_SUCCESS;
}

// A count of zero means the controller itself, and a positive count means only the listed
// children. DisconnectController stops the children first and then calls again with zero. One
// child's failure does not spare the others, and the answer becomes EFI_DEVICE_ERROR.
EFI_STATUS EmulatedDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  if (child_count == 0) return CloseDriverOpens(controller);
  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN i = 0; i < child_count; ++i)
    if (EFI_ERROR(RemoveChild(controller, children[i]))) result = EFI_DEVICE_ERROR;
  return result;
}

// In all three thunks noexcept means that an exception from the virtual member terminates the
// program instead of unwinding into the calling boot code.
EFI_STATUS EFIAPI EmulatedDriver::SupportedThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                                 EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept {
  return Owner(This)->Supported(controller, remaining);
}

EFI_STATUS EFIAPI EmulatedDriver::StartThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                             EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept {
  return Owner(This)->Start(controller, remaining);
}

EFI_STATUS EFIAPI EmulatedDriver::StopThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                            UINTN count, EFI_HANDLE* children) noexcept {
  return Owner(This)->Stop(controller, count, children);
}

}  // namespace emulator
