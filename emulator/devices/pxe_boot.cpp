/*
 * Turns one network card handle into up to three boot agents: one on the card's own handle and one
 * on each configured child handle. Supported probes the card, Start claims it, publishes the
 * agents and records the handle in interface_, and Stop takes everything down in two rounds,
 * children first. The published protocol structures live inside the PxeInstance objects, so an
 * agent is freed only once its protocols are uninstalled or their installation has failed.
 */
#include "emulator/devices/pxe_boot.h"

namespace emulator {

PxeBootDriver::PxeBootDriver(PxeScript& script, NetworkStackConfig config)
    : EmulatedDriver("PxeBootDriver"), script_(script), config_(config) {}

// Called here, not left to the base destructor, because the agents still exist and virtual calls
// still reach this class's overrides.
PxeBootDriver::~PxeBootDriver() { Uninstall(); }

EFI_STATUS PxeBootDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  // One driver object serves one card: once started, it reports its own handle as already started
  // and turns down any other.
  if (interface_ != nullptr) return controller == interface_ ? EFI_ALREADY_STARTED : EFI_UNSUPPORTED;
  VOID* snp = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_SIMPLE_NETWORK_PROTOCOL_GUID, &snp, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // The open was just a probe. It is released at once so that Start can make the lasting BY_DRIVER
  // open itself.
  Close(controller, EFI_SIMPLE_NETWORK_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

void PxeBootDriver::MakeChild(EFI_HANDLE controller, const EFI_DEVICE_PATH_PROTOCOL* parent, bool ipv6) {
  // Kept in the driver from the start: a boot may end inside the services called below.
  std::unique_ptr<Child>& child = ipv6 ? ipv6_ : ipv4_;
  child = std::make_unique<Child>();
  child->agent = std::make_unique<PxeInstance>(ipv6 ? script_.ipv6 : script_.ipv4, ipv6, snp_);
  // The address nodes of a stack that has no address yet: all zero.
  if (ipv6) {
    IPv6_DEVICE_PATH node{};
    // The node length is two bytes, low byte first; the structure is shorter than 256 bytes, so
    // the high byte is zero.
    node.Header = {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, {sizeof(IPv6_DEVICE_PATH), 0}};
    child->path = path_bytes::AppendNode(parent, &node.Header);
  } else {
    IPv4_DEVICE_PATH node{};
    node.Header = {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, {sizeof(IPv4_DEVICE_PATH), 0}};
    child->path = path_bytes::AppendNode(parent, &node.Header);
  }
  // A null handle makes the boot services create a new one, which becomes the child.
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
      &handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(child->path), &EFI_LOAD_FILE_PROTOCOL_GUID,
      child->agent->LoadFile(), &EFI_PXE_BASE_CODE_PROTOCOL_GUID, child->agent->Pxe(), nullptr);
  // A child that can't be published is dropped without failing Start: the card's own agent and the
  // other child still work.
  if (EFI_ERROR(status)) {
    child.reset();
    return;
  }
  child->handle = handle;
  // Records the child as a user of the card's protocol. DestroyChild must close this same open,
  // naming the same child handle.
  OpenByChild(controller, EFI_SIMPLE_NETWORK_PROTOCOL_GUID, handle);
}

EFI_STATUS PxeBootDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* snp = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_SIMPLE_NETWORK_PROTOCOL_GUID, &snp, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  VOID* path = nullptr;
  status = Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &path, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) {
    // Gives back the BY_DRIVER open made above, so a failed Start leaves the card free.
    CloseDriverOpens(controller);
    return status;
  }
  snp_ = static_cast<EFI_SIMPLE_NETWORK_PROTOCOL*>(snp);
  on_interface_ = std::make_unique<PxeInstance>(script_.ipv4, false, snp_);
  EFI_HANDLE handle = controller;
  status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
      &handle, &EFI_LOAD_FILE_PROTOCOL_GUID, on_interface_->LoadFile(), &EFI_PXE_BASE_CODE_PROTOCOL_GUID,
      on_interface_->Pxe(), nullptr);
  if (EFI_ERROR(status)) {
    on_interface_.reset();
    CloseDriverOpens(controller);
    return status;
  }
  // Set once the card's own protocols are in place and before the children are made, so Supported
  // and Stop already recognise the handle if they are called meanwhile.
  interface_ = controller;
  auto* parent = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  if (config_.ipv4) MakeChild(controller, parent, false);
  if (config_.ipv6) MakeChild(controller, parent, true);
  return EFI_SUCCESS;
}

EFI_STATUS PxeBootDriver::DestroyChild(EFI_HANDLE controller, std::unique_ptr<Child>& child) {
  // The child's open goes first and is restored if the uninstall is refused, which leaves the
  // child as it was and lets Stop be tried again.
  Close(controller, EFI_SIMPLE_NETWORK_PROTOCOL_GUID, child->handle);
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      child->handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(child->path),
      &EFI_LOAD_FILE_PROTOCOL_GUID, child->agent->LoadFile(), &EFI_PXE_BASE_CODE_PROTOCOL_GUID,
      child->agent->Pxe(), nullptr);
  if (EFI_ERROR(status)) {
    OpenByChild(controller, EFI_SIMPLE_NETWORK_PROTOCOL_GUID, child->handle);
    return status;
  }
  child.reset();
  return EFI_SUCCESS;
}

EFI_STATUS PxeBootDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != interface_) return EFI_SUCCESS;
  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN i = 0; i < child_count; ++i) {
    for (std::unique_ptr<Child>* child : {&ipv4_, &ipv6_}) {
      // Handles matching neither child are skipped, and one failure doesn't keep the remaining
      // children from being destroyed.
      if (*child != nullptr && (*child)->handle == children[i] && EFI_ERROR(DestroyChild(controller, *child)))
        result = EFI_DEVICE_ERROR;
    }
  }
  // A call that names children ends here; the card itself is released by a later call with a count
  // of zero.
  if (child_count != 0) return result;
  if (ipv4_ != nullptr || ipv6_ != nullptr) return EFI_DEVICE_ERROR;  // the children go first
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      controller, &EFI_LOAD_FILE_PROTOCOL_GUID, on_interface_->LoadFile(), &EFI_PXE_BASE_CODE_PROTOCOL_GUID,
      on_interface_->Pxe(), nullptr);
  if (EFI_ERROR(status)) return status;
  on_interface_.reset();
  CloseDriverOpens(controller);
  snp_ = nullptr;
  interface_ = nullptr;
  return EFI_SUCCESS;
}

}  // namespace emulator
