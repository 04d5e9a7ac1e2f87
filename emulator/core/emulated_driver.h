// A base for emulated UEFI driver-model drivers (bus and device drivers of
// the emulated board). A driver is a plain C++ object; the base owns its
// EFI_DRIVER_BINDING_PROTOCOL, whose EFIAPI members call the virtual
// Supported/Start/Stop, and its image handle.
//
//   class DiskDriver : public emulator::EmulatedDriver {
//    public:
//     DiskDriver() : EmulatedDriver("DiskDriver") {}
//    protected:
//     EFI_STATUS Supported(EFI_HANDLE c, EFI_DEVICE_PATH_PROTOCOL*) override {
//       return TestProtocol(c, kControllerGuid);
//     }
//     EFI_STATUS Start(EFI_HANDLE c, EFI_DEVICE_PATH_PROTOCOL*) override {
//       VOID* controller;
//       EFI_STATUS s = OpenByDriver(c, kControllerGuid, &controller);
//       if (EFI_ERROR(s)) return s;
//       return AddChild(c, kControllerGuid, SataNode(0), {{EFI_BLOCK_IO_PROTOCOL_GUID, &block_io_}});
//     }
//   };
//   DiskDriver driver;
//   driver.Install();                       // the binding appears on its image handle
//   gBS->ConnectController(controller, nullptr, nullptr, TRUE);
//
// One rule for opening and closing: every open that holds something
// (BY_DRIVER, BY_CHILD_CONTROLLER, GET_PROTOCOL) goes through Open (or
// OpenByDriver, OpenByChild), which records it, and is closed through Close
// or CloseDriverOpens, which forget it. So Stop can close exactly what Start
// opened, and the teardown knows every controller the driver holds.
//
// The default Stop undoes what the helpers did: for children, it closes their
// BY_CHILD_CONTROLLER open and uninstalls the protocols AddChild installed;
// for the controller itself, it closes every recorded open on it.
// The helpers go through the boot services, so they behave, count and take
// virtual time like a real driver's calls. So children appear only once their
// parent is connected.
//
// Teardown is an explicit stop before destruction: Uninstall stops the driver
// on every controller it holds and takes the binding away. A driver whose
// Stop needs its own members (they hold its children's interfaces) calls
// Uninstall first thing in its own destructor; by the time this base's
// destructor runs those members are gone, and it only finishes the job for
// drivers whose state is all in the base.
//
// Every member that booting code reaches (the binding, each device's
// protocol members) is an EFIAPI function that throws nothing: no exception
// crosses into booting code. Frames of these members may be skipped when a
// boot ends inside a service they call (EndBoot jumps back to the runner), so
// they keep no heap-owning locals across such calls: what must live goes into
// the driver object.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "uefi/boot_services.h"
#include "uefi/protocols/driver_binding.h"

namespace emulator {

class EmulatedDriver {
 public:
  explicit EmulatedDriver(std::string name, UINT32 version = 0x10);
  EmulatedDriver(const EmulatedDriver&) = delete;
  EmulatedDriver& operator=(const EmulatedDriver&) = delete;
  virtual ~EmulatedDriver();

  // Creates the driver's image handle on the current platform (a built-in
  // image named after the driver) and installs the binding on it.
  EFI_STATUS Install();
  // Stops the driver on every controller it holds, closes what its Stop left
  // open, and uninstalls the binding; nothing when it is not installed on the
  // current platform. After a boot has ended nothing runs any more: the
  // driver's opens are only taken out of the handle database.
  void Uninstall();
  EFI_HANDLE ImageHandle() const { return image_; }
  EFI_DRIVER_BINDING_PROTOCOL* Binding() { return &block_.binding; }
  const std::string& Name() const { return name_; }
  // Children this driver created on `controller`, in creation order.
  std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE controller) const;

 protected:
  virtual EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) = 0;
  virtual EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) = 0;
  virtual EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children);

  EFI_BOOT_SERVICES* BootServices() const;
  // OpenProtocol TEST_PROTOCOL: EFI_SUCCESS when the controller has the protocol.
  EFI_STATUS TestProtocol(EFI_HANDLE controller, const EFI_GUID& protocol);
  // True when `handle` carries `protocol`.
  bool Has(EFI_HANDLE handle, const EFI_GUID& protocol) {
    return TestProtocol(handle, protocol) == EFI_SUCCESS;
  }
  // OpenProtocol with this driver's image as the agent, recorded when it succeeds.
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface, EFI_HANDLE controller,
                  UINT32 attributes);
  // CloseProtocol of what this driver opened of `protocol` on `handle` for `controller`.
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller);
  EFI_STATUS OpenByDriver(EFI_HANDLE controller, const EFI_GUID& protocol, VOID** interface) {
    return Open(controller, protocol, interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  }
  // The controller's `protocol` opened BY_CHILD_CONTROLLER for `child`.
  EFI_STATUS OpenByChild(EFI_HANDLE controller, const EFI_GUID& protocol, EFI_HANDLE child);
  // A child controller: its device path is the controller's path with `node`
  // appended, it gets `protocols`, and it opens the controller's
  // `parent_protocol` BY_CHILD_CONTROLLER.
  EFI_STATUS AddChild(EFI_HANDLE controller, const EFI_GUID& parent_protocol,
                      const EFI_DEVICE_PATH_PROTOCOL* node,
                      const std::vector<std::pair<EFI_GUID, VOID*>>& protocols, EFI_HANDLE* child = nullptr);
  EFI_STATUS AddChild(EFI_HANDLE controller, const EFI_GUID& parent_protocol, const path_bytes::Bytes& node,
                      const std::vector<std::pair<EFI_GUID, VOID*>>& protocols, EFI_HANDLE* child = nullptr) {
    return AddChild(controller, parent_protocol, path_bytes::View(node), protocols, child);
  }
  EFI_STATUS RemoveChild(EFI_HANDLE controller, EFI_HANDLE child);
  // Closes every recorded open on the controller's protocols.
  EFI_STATUS CloseDriverOpens(EFI_HANDLE controller);

 private:
  struct Block {
    EFI_DRIVER_BINDING_PROTOCOL binding;
    EmulatedDriver* owner;
  };
  struct Child {
    EFI_HANDLE controller;
    EFI_HANDLE handle;
    EFI_GUID parent_protocol;
    path_bytes::Bytes device_path;
    std::vector<std::pair<EFI_GUID, VOID*>> protocols;
  };
  // One open as CloseProtocol names it: `protocol` on `handle` for `controller`.
  struct DriverOpen {
    EFI_HANDLE handle;
    EFI_GUID protocol;
    EFI_HANDLE controller;
    UINT32 attributes;
  };
  static EmulatedDriver* Owner(EFI_DRIVER_BINDING_PROTOCOL* binding) {
    return reinterpret_cast<Block*>(binding)->owner;
  }
  static EFI_STATUS EFIAPI SupportedThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                          EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept;
  static EFI_STATUS EFIAPI StartThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                      EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept;
  static EFI_STATUS EFIAPI StopThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller, UINTN count,
                                     EFI_HANDLE* children) noexcept;

  std::string name_;
  Block block_;
  EFI_HANDLE image_ = nullptr;
  UINT64 platform_ = 0;            // Serial() of the platform the binding is installed on
  std::vector<Child> children_;    // in creation order; entries are stable while a child lives
  std::vector<DriverOpen> opens_;  // one entry per open the database holds for this driver
};

}  // namespace emulator
