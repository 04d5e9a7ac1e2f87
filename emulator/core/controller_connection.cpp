// ConnectController and DisconnectController of the handle database: the
// driver-model connection of drivers to controllers.
//
// Driver order for a connect: the caller's driver-image handle list first
// (in its order), then every other driver binding by Version, highest first
// (handles in creation order among equal versions). The platform and bus
// override protocols are not consulted: the emulated platform has none.
// After a driver starts, the list is tried again from its top, as a started
// driver changes what the controller offers; each driver starts at most once
// per call.
#include <algorithm>

#include "emulator/core/call_counters.h"
#include "emulator/core/handle_database.h"
#include "emulator/core/scratch_memory.h"
#include "uefi/protocols/driver_binding.h"

namespace emulator {
namespace {

// Guards against drivers that make a controller its own descendant.
constexpr UINTN kMaxConnectDepth = 64;
// A caller's handle list without its terminator still ends here.
constexpr UINTN kMaxDriverImageList = 4096;

struct Candidate {
  EFI_HANDLE binding_handle;
  EFI_DRIVER_BINDING_PROTOCOL* binding;
  bool tried;
};

}  // namespace

EFI_STATUS HandleDatabase::ConnectSingleController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                                                   EFI_DEVICE_PATH_PROTOCOL* remaining) {
  ScratchVector<Candidate> candidates(&scratch_);
  auto add = [&](EFI_HANDLE handle, EFI_DRIVER_BINDING_PROTOCOL* binding) {
    for (const auto& c : candidates)
      if (c.binding == binding) return;
    candidates.push_back({handle, binding, false});
  };
  ScratchVector<std::pair<EFI_HANDLE, EFI_DRIVER_BINDING_PROTOCOL*>> all(&scratch_);
  for (const auto& [number, record] : order_)
    if (auto* binding =
            static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(Interface(record, EFI_DRIVER_BINDING_PROTOCOL_GUID)))
      all.push_back({record, binding});

  if (driver_images != nullptr) {
    for (UINTN i = 0; i < kMaxDriverImageList && driver_images[i] != nullptr; ++i) {
      // A listed handle names its own binding and every binding its image produced.
      for (const auto& [handle, binding] : all)
        if (handle == driver_images[i] || binding->ImageHandle == driver_images[i]) add(handle, binding);
    }
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.second->Version > b.second->Version; });
  for (const auto& [handle, binding] : all) add(handle, binding);
  if (candidates.empty()) return EFI_NOT_FOUND;

  bool started_any = false;
  bool started = true;
  while (started && IsValid(controller)) {
    started = false;
    for (auto& candidate : candidates) {
      if (candidate.tried) continue;
      // The driver may have been unloaded by an earlier Start.
      if (Interface(candidate.binding_handle, EFI_DRIVER_BINDING_PROTOCOL_GUID) != candidate.binding) {
        candidate.tried = true;
        continue;
      }
      counters_.Count("DriverBinding.Supported");
      if (candidate.binding->Supported(candidate.binding, controller, remaining) != EFI_SUCCESS) continue;
      candidate.tried = true;
      counters_.Count("DriverBinding.Start");
      if (candidate.binding->Start(candidate.binding, controller, remaining) == EFI_SUCCESS) {
        started = started_any = true;
        break;
      }
    }
  }
  return started_any ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS HandleDatabase::ConnectController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                                             EFI_DEVICE_PATH_PROTOCOL* remaining, BOOLEAN recursive) {
  if (!IsValid(controller)) return EFI_INVALID_PARAMETER;
  if (connect_depth_ >= kMaxConnectDepth) return EFI_NOT_FOUND;
  ++connect_depth_;
  EFI_STATUS status = ConnectSingleController(controller, driver_images, remaining);
  if (recursive && IsValid(controller)) {
    ScratchVector<EFI_HANDLE> children(&scratch_);
    for (EFI_HANDLE child : Children(controller)) children.push_back(child);
    for (EFI_HANDLE child : children)
      if (IsValid(child)) ConnectController(child, nullptr, nullptr, true);
  }
  --connect_depth_;
  return status;
}

EFI_STATUS HandleDatabase::DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver_image,
                                                EFI_HANDLE child) {
  HandleRecord* record = Find(controller);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  if (driver_image != nullptr && !IsValid(driver_image)) return EFI_INVALID_PARAMETER;
  if (child != nullptr && !IsValid(child)) return EFI_INVALID_PARAMETER;

  // The drivers managing the controller: the agents of its BY_DRIVER opens.
  ScratchVector<EFI_HANDLE> agents(&scratch_);
  for (const auto& entry : record->protocols)
    for (const auto& open : entry.opens)
      if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 &&
          std::find(agents.begin(), agents.end(), open.agent) == agents.end())
        agents.push_back(open.agent);

  EFI_STATUS status = EFI_SUCCESS;
  for (EFI_HANDLE agent : agents) {
    auto* binding =
        static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(Interface(agent, EFI_DRIVER_BINDING_PROTOCOL_GUID));
    if (binding == nullptr) continue;
    if (driver_image != nullptr && agent != driver_image && binding->ImageHandle != driver_image) continue;
    if (!IsValid(controller)) break;

    ScratchVector<EFI_HANDLE> children(&scratch_);
    for (const auto& entry : Find(controller)->protocols)
      for (const auto& open : entry.opens)
        if (open.attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER && open.agent == agent &&
            IsValid(open.controller) &&
            std::find(children.begin(), children.end(), open.controller) == children.end())
          children.push_back(open.controller);
    if (child != nullptr) {
      if (std::find(children.begin(), children.end(), child) == children.end()) continue;
      bool only_child = children.size() == 1;
      children.assign(1, child);
      if (!only_child) {
        counters_.Count("DriverBinding.Stop");
        if (EFI_ERROR(binding->Stop(binding, controller, 1, children.data()))) status = EFI_DEVICE_ERROR;
        continue;
      }
    }
    if (!children.empty()) {
      counters_.Count("DriverBinding.Stop");
      if (EFI_ERROR(binding->Stop(binding, controller, children.size(), children.data()))) {
        status = EFI_DEVICE_ERROR;
        continue;
      }
    }
    // With its children gone the driver lets go of the controller itself.
    if (IsValid(controller)) {
      counters_.Count("DriverBinding.Stop");
      if (EFI_ERROR(binding->Stop(binding, controller, 0, nullptr))) status = EFI_DEVICE_ERROR;
    }
  }
  return status;
}

}  // namespace emulator
