/*
 * Recognises a device path that begins with a BootOptionProtocol node and splits that node into
 * the provider GUID and the group indexes behind it, leaving pointers into the caller's path
 * wherever no copy is made.
 */
#include "devices/boot_option_node.h"

#include "lib/device_path.h"
#include "lib/pool_memory.h"

namespace bootmanager {

bool ParseBootOptionNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BootOptionNode* Node) {
  if (DevicePath == nullptr) return false;
  DevicePathWalker walker(DevicePath, MAX_DEVICE_PATH_SIZE);
  DevicePathNode first;
  if (!walker.Next(&first)) return false;
  if ((first.Type() & 0x7F) != MESSAGING_DEVICE_PATH || first.SubType() != MSG_VENDOR_DP) return false;
  if (first.Length() < sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH)) return false;
  const UINT8* bytes = first.Bytes().Data();
  // Nodes carry no alignment: the GUIDs are compared and copied as bytes.
  if (CompareMemory(bytes + offsetof(BOOT_OPTION_PROTOCOL_DEVICE_PATH, VendorGuid), &BOOT_OPTION_PROTOCOL_VENDOR_GUID,
                    sizeof(EFI_GUID)) != 0)
    return false;
  // A null Node turns the call into a plain test of the path.
  if (Node != nullptr) {
    const UINT8* provider = bytes + offsetof(BOOT_OPTION_PROTOCOL_DEVICE_PATH, ProviderGuid);
    MoveMemory(&Node->ProviderGuid, provider, sizeof(EFI_GUID));
    Node->ProviderGuidInPath = reinterpret_cast<const EFI_GUID*>(provider);
    // The length check above keeps this subtraction from wrapping. A 39-byte node leaves 39 - 36 =
    // 3 index bytes.
    const UINTN indexCount = first.Length() - sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH);
    Node->Indexes = indexCount == 0 ? nullptr : bytes + sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH);
    Node->IndexCount = indexCount < kMaxBootOptionNodeIndexes ? indexCount : kMaxBootOptionNodeIndexes;
  }
  return true;
}

}  // namespace bootmanager
