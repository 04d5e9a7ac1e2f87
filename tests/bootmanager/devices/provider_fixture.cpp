/*
 * Gives the provider tests two ways to ask for boot options and turns the answers into text that
 * can be compared. Expand and ExpandIndexes go through a BootOptionProtocol node, as a stored boot
 * option does, and hand the packed list of paths to Texts, which frees it. List calls the
 * provider's protocol directly and so also sees descriptions and groups. The constructor installs
 * the providers before a test adds its devices, so a provider has to search when it is asked.
 */
#include <gtest/gtest.h>

#include "tests/bootmanager/devices/provider_fixture.h"

#include <cstring>

#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "protocols/boot_option_node.h"
#include "tables/table_device_path.h"

namespace provider_test {

namespace pb = emulator::path_bytes;

ProviderFixture::ProviderFixture() { bootmanager::RegisterBootOptionProviders(); }

// Takes ownership of `paths`, so the caller must not use the list afterwards. The paths lie back
// to back, and `count` ends the walk; a null list gives no texts.
std::vector<std::string> ProviderFixture::Texts(EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count) {
  std::vector<std::string> texts;
  const EFI_DEVICE_PATH_PROTOCOL* path = paths;
  for (UINTN i = 0; i < count && path != nullptr; ++i, path = bootmanager::NextPackedDevicePath(path)) {
    auto text = emulator::DevicePathToText(pb::Copy(path), false, true);
    texts.emplace_back(text->begin(), text->end());
  }
  bootmanager::ReleasePool(paths);
  return texts;
}

EFI_STATUS ProviderFixture::Expand(const char16_t* nodeText, std::vector<std::string>* texts) {
  EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
  EFI_STATUS status = bootmanager::TableTextToDevicePath(nodeText, &node);
  // A text that cannot be parsed leaves `*texts` as it was, while a failed expansion still
  // overwrites it.
  if (EFI_ERROR(status)) return status;
  EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
  UINTN count = 0;
  status = bootmanager::ExpandBootOptionProtocolNode(node, &paths, &count);
  // The node is freed before the paths are read, so the expansion must not return pointers into
  // it.
  bootmanager::ReleasePool(node);
  *texts = Texts(paths, count);
  return status;
}

EFI_STATUS ProviderFixture::ExpandIndexes(const EFI_GUID& provider, const std::vector<UINT8>& indexes,
                                          std::vector<std::string>* texts) {
  std::vector<UINT8> node = NodeBytes(provider, indexes);
  EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
  UINTN count = 0;
  EFI_STATUS status =
      bootmanager::ExpandBootOptionProtocolNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(node.data()), &paths, &count);
  *texts = Texts(paths, count);
  return status;
}

EFI_STATUS ProviderFixture::List(const EFI_GUID& provider, const std::vector<UINT8>& indexes,
                                 std::vector<Entry>* entries) {
  BOOT_OPTION_PROVIDER_PROTOCOL* protocol = nullptr;
  EFI_STATUS status = bootmanager::gBS->LocateProtocol(&provider, nullptr, reinterpret_cast<VOID**>(&protocol));
  if (EFI_ERROR(status)) return status;
  BOOT_OPTION_PROVIDER_ENTRY* list = nullptr;
  std::vector<UINT8> bytes = indexes;
  // An empty index list is passed as null with size 0, because data() of an empty vector need not
  // be null.
  status = protocol->GetBootOptions(protocol, bytes.empty() ? nullptr : bytes.data(), bytes.size(), &list);
  entries->clear();
  for (const BOOT_OPTION_PROVIDER_ENTRY* entry = list; entry != nullptr; entry = entry->Next) {
    // Checked for each entry of each provider, so the tests need to compare only description, path
    // and group.
    EXPECT_EQ(entry->InstanceCount, 1u);
    EXPECT_EQ(entry->Attributes, LOAD_OPTION_ACTIVE);
    EXPECT_EQ(entry->DevicePathSize, bootmanager::DevicePathSize(entry->DevicePath));
    std::string description;
    // Keeps the low byte of each character, which is enough for ASCII descriptions. A null
    // description becomes an empty string.
    for (const CHAR16* c = entry->Description; c != nullptr && *c != 0; ++c) description.push_back(static_cast<char>(*c));
    auto text = emulator::DevicePathToText(pb::Copy(entry->DevicePath), false, true);
    entries->push_back({description, std::string(text->begin(), text->end()), entry->GroupIndex});
  }
  bootmanager::FreeProviderEntries(list);
  return status;
}

// The group is a UINT8, which a stream would print as a character without the conversion to int.
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << "{\"" << entry.description << "\", " << entry.path << ", group " << int(entry.group) << "}";
}

std::vector<UINT8> NodeBytes(const EFI_GUID& provider, const std::vector<UINT8>& indexes) {
  const size_t length = sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH) + indexes.size();
  // The four extra bytes are the end node, which the length in the header does not count. With one
  // index byte the length is 37: bytes 2 and 3 hold 0x25 and 0x00, the index is byte 36, and the
  // end node starts at byte 37.
  std::vector<UINT8> node(length + 4, 0);
  node[0] = MESSAGING_DEVICE_PATH;
  node[1] = MSG_VENDOR_DP;
  node[2] = static_cast<UINT8>(length);
  node[3] = static_cast<UINT8>(length >> 8);
  // The vendor GUID marks the node as a BootOptionProtocol node; the provider's GUID follows it at
  // byte 20 and the indexes at byte 36.
  std::memcpy(node.data() + 4, &BOOT_OPTION_PROTOCOL_VENDOR_GUID, sizeof(EFI_GUID));
  std::memcpy(node.data() + 20, &provider, sizeof(EFI_GUID));
  if (!indexes.empty()) std::memcpy(node.data() + 36, indexes.data(), indexes.size());
  node[length] = END_DEVICE_PATH_TYPE;
  node[length + 1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  node[length + 2] = 4;
  return node;
}

}  // namespace provider_test
