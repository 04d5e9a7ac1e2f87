// The network boot stack on the network card's MAC handle: a driver for
// handles with EFI_SIMPLE_NETWORK_PROTOCOL that installs EFI_LOAD_FILE_PROTOCOL
// and EFI_PXE_BASE_CODE_PROTOCOL on the MAC handle itself (answering as
// IPv4) and, as UEFI network stacks make them for LoadFile, the children
// <MAC path>/IPv4(0.0.0.0) and <MAC path>/IPv6(::) with their own load file
// and base code, each answered by its family's PxeAnswer of the script.
#pragma once

#include <memory>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/pxe_answer.h"
#include "emulator/devices/pxe_instance.h"

namespace emulator {

struct NetworkStackConfig {
  bool ipv4 = true;  // make the IPv4 child
  bool ipv6 = true;  // make the IPv6 child
};

class PxeBootDriver : public EmulatedDriver {
 public:
  // `script` is read at every attempt, so a scenario may change it during the boot.
  explicit PxeBootDriver(PxeScript& script, NetworkStackConfig config = {});
  ~PxeBootDriver() override;

  EFI_HANDLE Interface() const { return interface_; }
  EFI_HANDLE Ipv4Child() const { return ipv4_ != nullptr ? ipv4_->handle : nullptr; }
  EFI_HANDLE Ipv6Child() const { return ipv6_ != nullptr ? ipv6_->handle : nullptr; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Child {
    std::unique_ptr<PxeInstance> agent;
    path_bytes::Bytes path;
    EFI_HANDLE handle = nullptr;
  };
  void MakeChild(EFI_HANDLE controller, const EFI_DEVICE_PATH_PROTOCOL* parent, bool ipv6);
  EFI_STATUS DestroyChild(EFI_HANDLE controller, std::unique_ptr<Child>& child);

  PxeScript& script_;
  NetworkStackConfig config_;
  EFI_SIMPLE_NETWORK_PROTOCOL* snp_ = nullptr;
  std::unique_ptr<PxeInstance> on_interface_;
  std::unique_ptr<Child> ipv4_;
  std::unique_ptr<Child> ipv6_;
  EFI_HANDLE interface_ = nullptr;
};

}  // namespace emulator
