#include "emulator/core/emulated_driver.h"

#include <algorithm>

#include "emulator/core/platform.h"

namespace emulator {

EmulatedDriver::EmulatedDriver(std::string name, UINT32 version) : name_(std::move(name)) {
  block_.binding = {SupportedThunk, StartThunk, StopThunk, version, nullptr, nullptr};
  block_.owner = this;
}

EmulatedDriver::~EmulatedDriver() {
  Platform* platform = Platform::CurrentOrNull();
  if (platform == nullptr || platform->Serial() != platform_ || !platform->Handles().IsValid(image_)) return;
  // Let go of every controller first: the interfaces of the children live in this object.
  HandleDatabase& handles = platform->Handles();
  std::vector<EFI_HANDLE> controllers;
  for (const auto& open : opens_) controllers.push_back(open.controller);
  for (const auto& child : children_) controllers.push_back(child.controller);
  for (EFI_HANDLE controller : controllers)
    if (handles.IsValid(controller)) handles.DisconnectController(controller, image_, nullptr);
  handles.UninstallProtocolInterface(image_, &EFI_DRIVER_BINDING_PROTOCOL_GUID, &block_.binding);
}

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

EFI_STATUS EmulatedDriver::OpenByDriver(EFI_HANDLE controller, const EFI_GUID& protocol, VOID** interface) {
  EFI_STATUS status = BootServices()->OpenProtocol(controller, &protocol, interface, image_, controller,
                                                   EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (status == EFI_SUCCESS) opens_.push_back({controller, protocol});
  return status;
}

EFI_STATUS EmulatedDriver::CloseDriverOpens(EFI_HANDLE controller) {
  EFI_STATUS result = EFI_SUCCESS;
  for (auto it = opens_.begin(); it != opens_.end();) {
    if (it->controller != controller) {
      ++it;
      continue;
    }
    EFI_STATUS status = BootServices()->CloseProtocol(controller, &it->protocol, image_, controller);
    if (EFI_ERROR(status)) result = status;
    it = opens_.erase(it);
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
  Child record{controller, nullptr, parent_protocol,
               path_bytes::AppendNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent_path), node), protocols};
  if (record.device_path.empty()) return EFI_INVALID_PARAMETER;
  children_.push_back(std::move(record));
  const size_t index = children_.size() - 1;

  // Notifications wait until the child has all of its protocols.
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  EFI_STATUS status =
      bs->InstallProtocolInterface(&children_[index].handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                   EFI_NATIVE_INTERFACE, path_bytes::View(children_[index].device_path));
  for (size_t i = 0; i < children_[index].protocols.size() && !EFI_ERROR(status); ++i) {
    auto& [guid, interface] = children_[index].protocols[i];
    status = bs->InstallProtocolInterface(&children_[index].handle, &guid, EFI_NATIVE_INTERFACE, interface);
  }
  bs->RestoreTPL(old);
  EFI_HANDLE handle = children_[index].handle;
  if (EFI_ERROR(status)) {
    RemoveChild(controller, handle);
    return status;
  }
  VOID* interface = nullptr;
  status = bs->OpenProtocol(controller, &parent_protocol, &interface, image_, handle,
                            EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(status)) {
    RemoveChild(controller, handle);
    return status;
  }
  if (child != nullptr) *child = handle;
  return EFI_SUCCESS;
}

EFI_STATUS EmulatedDriver::RemoveChild(EFI_HANDLE controller, EFI_HANDLE child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const Child& c) { return c.controller == controller && c.handle == child; });
  if (it == children_.end()) return EFI_NOT_FOUND;
  EFI_BOOT_SERVICES* bs = BootServices();
  Child& record = *it;
  if (record.handle != nullptr) {
    bs->CloseProtocol(controller, &record.parent_protocol, image_, record.handle);
    // Uninstall in reverse; if a driver on the child refuses, put the child back as it was.
    ScratchVector<size_t> removed(&Platform::Current().Scratch());
    EFI_STATUS status = EFI_SUCCESS;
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
      VOID* interface = nullptr;
      bs->OpenProtocol(controller, &record.parent_protocol, &interface, image_, record.handle,
                       EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      return status;
    }
  }
  children_.erase(it);
  return EFI_SUCCESS;
}

EFI_STATUS EmulatedDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  if (child_count == 0) return CloseDriverOpens(controller);
  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN i = 0; i < child_count; ++i)
    if (EFI_ERROR(RemoveChild(controller, children[i]))) result = EFI_DEVICE_ERROR;
  return result;
}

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
