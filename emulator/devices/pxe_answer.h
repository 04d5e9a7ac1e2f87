// What the network answers a PXE boot, as a scenario scripts it: either no
// server answers (the boot gives up with EFI_TIMEOUT or EFI_NOT_FOUND after
// the discovery time), or a DHCP/boot server offers a boot file and serves
// it by TFTP (an emulated program's image: ImageFileBytes("OsLoader")).
//
//   PxeScript network;
//   network.ipv4 = PxeAnswer::Serve("bootx64.efi", ImageFileBytes("OsLoader"));
//   network.ipv6 = PxeAnswer::NoServer(EFI_TIMEOUT, 8 * kTicksPerSecond);
#pragma once

#include <array>
#include <string>
#include <vector>

#include "emulator/core/virtual_clock.h"
#include "uefi/base_types.h"

namespace emulator {

struct PxeAnswer {
  bool served = false;
  EFI_STATUS failure = EFI_TIMEOUT;             // when nobody answers: EFI_TIMEOUT or EFI_NOT_FOUND
  UINT64 discovery_time = 4 * kTicksPerSecond;  // virtual time DHCP takes, answered or not
  std::string boot_file;
  std::vector<UINT8> image;
  std::array<UINT8, 16> server{};   // IPv4 addresses use the first four bytes
  std::array<UINT8, 16> station{};  // the address DHCP gives this machine
  std::array<UINT8, 16> subnet{};

  static PxeAnswer NoServer(EFI_STATUS failure = EFI_TIMEOUT, UINT64 after = 4 * kTicksPerSecond);
  // A server at 192.168.0.1 (IPv4) / fd00::1 (IPv6) handing out 192.168.0.100 / fd00::100.
  static PxeAnswer Serve(std::string boot_file, std::vector<UINT8> image, bool ipv6 = false,
                         UINT64 after = kTicksPerSecond);
};

// One answer per address family; a scenario may change them between attempts.
struct PxeScript {
  PxeAnswer ipv4 = PxeAnswer::NoServer();
  PxeAnswer ipv6 = PxeAnswer::NoServer();
};

}  // namespace emulator
