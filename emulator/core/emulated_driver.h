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
// The default Stop undoes what the helpers did: for children, it closes their
// BY_CHILD_CONTROLLER open and uninstalls the protocols AddChild installed;
// for the controller itself, it closes the protocols OpenByDriver opened.
// The helpers go through the boot services, so they behave, count and take
// virtual time like a real driver's calls. So children appear only once their
// parent is connected.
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
  // Uninstalls the binding while the platform it was installed on still lives.
  virtual ~EmulatedDriver();

  // Creates the driver's image handle on the current platform (a built-in
  // image named after the driver) and installs the binding on it.
  EFI_STATUS Install();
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
  // OpenProtocol BY_DRIVER (remembered for the default Stop).
  EFI_STATUS OpenByDriver(EFI_HANDLE controller, const EFI_GUID& protocol, VOID** interface);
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
  // Closes what OpenByDriver opened on the controller.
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
  struct DriverOpen {
    EFI_HANDLE controller;
    EFI_GUID protocol;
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
  UINT64 platform_ = 0;          // Serial() of the platform the binding is installed on
  std::vector<Child> children_;  // in creation order; entries are stable while a child lives
  std::vector<DriverOpen> opens_;
};

}  // namespace emulator
