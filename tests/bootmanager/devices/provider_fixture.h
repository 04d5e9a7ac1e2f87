// The platform of the provider tests: the connection-test platform, devices
// of every class, the providers installed, and helpers that show what a
// provider answers as device-path texts.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "devices/boot_option_providers.h"
#include "tests/bootmanager/boot/boot_fixture.h"
#include "tests/bootmanager/devices/provider_devices.h"

namespace provider_test {

struct Entry {
  std::string description;
  std::string path;
  UINT8 group;
  bool operator==(const Entry&) const = default;
};
void PrintTo(const Entry& entry, std::ostream* out);

struct ProviderFixture : boot_test::BootFixture {
  ProviderFixture();

  // The texts of a packed list, which is freed.
  static std::vector<std::string> Texts(EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count);
  // ExpandBootOptionProtocolNode of a node text of the board tables.
  EFI_STATUS Expand(const char16_t* nodeText, std::vector<std::string>* texts);
  // ExpandBootOptionProtocolNode of a node built from a provider GUID and index bytes.
  EFI_STATUS ExpandIndexes(const EFI_GUID& provider, const std::vector<UINT8>& indexes,
                           std::vector<std::string>* texts);
  // GetBootOptions of the provider; the entries are freed.
  EFI_STATUS List(const EFI_GUID& provider, const std::vector<UINT8>& indexes, std::vector<Entry>* entries);

  ProviderDevices devices{tree};
};

// The bytes of a BootOptionProtocol node with `indexes`, and an end node.
std::vector<UINT8> NodeBytes(const EFI_GUID& provider, const std::vector<UINT8>& indexes);

}  // namespace provider_test
