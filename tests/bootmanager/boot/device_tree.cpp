/*
 * Emulates a tree of devices as a driver that creates child handles only when their parent
 * controller is started. Adding a device merely records it, split into its parent's path and its
 * own last node. Start then looks up the records whose parent path equals the controller's path
 * and adds them as children. The root and each child carry a private marker protocol by which
 * Supported recognises them, so connecting can go on level by level. The file, block and USB
 * callbacks get back to their owning object by casting the protocol pointer.
 */
#include "tests/bootmanager/boot/device_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "emulator/core/platform.h"
#include "emulator/core/program_image.h"
#include "emulator/devicepath/device_path_text.h"
#include "uefi/protocols/pci_root_bridge_io.h"

namespace boot_test {
namespace {

namespace pb = emulator::path_bytes;

// The protocol the tree's driver opens on every controller it serves.
constexpr EFI_GUID kTreeDeviceGuid = {0x5E1A7C21, 0x0B44, 0x4C1F, {0x9A, 0x51, 0x7E, 0x22, 0x13, 0x6B, 0xC0, 0x01}};

EFI_DEVICE_PATH_PROTOCOL* PathProtocol(EFI_HANDLE handle) {
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      emulator::Platform::Current().Handles().Interface(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
}

// An open file of a FileSystem: the root directory or one file.
struct OpenFile {
  // Must stay the first member, because the callbacks cast the protocol pointer straight to
  // OpenFile.
  EFI_FILE_PROTOCOL protocol{};
  FileSystem* fs = nullptr;
  const std::vector<UINT8>* data = nullptr;  // null for the root
  UINTN position = 0;
};

// Each open makes its own object, the root included, and closing is what frees it. The protocol
// pointer is dead afterwards.
EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This) {
  delete reinterpret_cast<OpenFile*>(This);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* size, VOID* buffer) {
  auto* file = reinterpret_cast<OpenFile*>(This);
  if (file->data == nullptr) return EFI_UNSUPPORTED;
  // The position never passes the end, so the subtraction cannot wrap. In a 10-byte file at
  // position 8, a request for 4 bytes returns 2, and the next one returns 0 with success, which
  // marks the end of the file.
  const UINTN count = std::min<UINTN>(*size, file->data->size() - file->position);
  if (count != 0) std::memcpy(buffer, file->data->data() + file->position, count);
  file->position += count;
  *size = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileUnsupported(EFI_FILE_PROTOCOL*) { return EFI_UNSUPPORTED; }

// Declared ahead because NewOpenFile stores FileOpen and FileOpen calls NewOpenFile.
EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** handle, const CHAR16* name, UINT64, UINT64);

OpenFile* NewOpenFile(FileSystem* fs, const std::vector<UINT8>* data) {
  auto* file = new OpenFile;
  file->fs = fs;
  file->data = data;
  file->protocol.Revision = 0x00010000;
  // Operations not set here stay null from the member's initialiser, so a test whose code needs
  // another one must add it.
  file->protocol.Open = FileOpen;
  file->protocol.Close = FileClose;
  file->protocol.Delete = FileUnsupported;
  file->protocol.Read = FileRead;
  return file;
}

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** handle, const CHAR16* name, UINT64, UINT64) {
  auto* dir = reinterpret_cast<OpenFile*>(This);
  // The name is looked up whole, without splitting it at backslashes, so it has to match the key
  // given to AddFileSystem, such as "\One.efi". The opened file points into this map's data and
  // must not outlive the entry.
  auto found = dir->fs->files.find(name);
  if (found == dir->fs->files.end()) return EFI_NOT_FOUND;
  *handle = &NewOpenFile(dir->fs, &found->second)->protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** root) {
  *root = &NewOpenFile(reinterpret_cast<FileSystem*>(This), nullptr)->protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32, EFI_LBA lba, UINTN size, VOID* buffer) {
  auto* device = reinterpret_cast<BlockDevice*>(This);
  // Counted before any check, so failed reads are included.
  ++device->reads;
  // Acts out a medium that has just been inserted: with a count of 2, the first two reads report a
  // change and the third is served. The first of them also marks the medium present, so a device
  // set up without one becomes readable.
  if (device->media_changed_reads > 0) {
    --device->media_changed_reads;
    device->media.MediaPresent = true;
    return EFI_MEDIA_CHANGED;
  }
  if (!device->media.MediaPresent) return EFI_NO_MEDIA;
  // Only block 0 has content. A read at LBA 1, or of more bytes than block0 holds, is a device
  // error.
  if (lba != 0 || size > device->block0.size()) return EFI_DEVICE_ERROR;
  std::memcpy(buffer, device->block0.data(), size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetDeviceDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_DESCRIPTOR* out) {
  *out = reinterpret_cast<UsbDevice*>(This)->device;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetInterfaceDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_INTERFACE_DESCRIPTOR* out) {
  *out = reinterpret_cast<UsbDevice*>(This)->interface;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetStringDescriptor(EFI_USB_IO_PROTOCOL* This, UINT16 language, UINT8 index, CHAR16** text) {
  auto* usb = reinterpret_cast<UsbDevice*>(This);
  // Index 0 means "no string" in USB. Without the last test, a device whose StrSerialNumber is 0
  // would match a request for index 0 and return a serial number.
  if (language != 0x0409 || index != usb->device.StrSerialNumber || index == 0) return EFI_NOT_FOUND;
  // The text is returned as a pool copy with its terminator, so the caller owns it and the device
  // keeps its own string.
  const std::u16string& serial = usb->serial;
  *text = static_cast<CHAR16*>(emulator::AllocateCopyPool(serial.c_str(), (serial.size() + 1) * sizeof(CHAR16)));
  return *text != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace

// Widens the text one char at a time, which suits ASCII only. Malformed text throws, so a typing
// error in a test's path fails at once and does not turn into a device that is never found.
pb::Bytes PathOf(const std::string& text) {
  auto bytes = emulator::TextToDevicePath(std::u16string(text.begin(), text.end()));
  if (!bytes) throw std::invalid_argument("device path text: " + text);
  return *bytes;
}

std::string PathText(EFI_HANDLE handle) {
  EFI_DEVICE_PATH_PROTOCOL* path = PathProtocol(handle);
  if (path == nullptr) return "";
  pb::Bytes bytes = pb::Copy(path);
  auto text = emulator::DevicePathToText(bytes, false, true);
  return text ? std::string(text->begin(), text->end()) : "<malformed>";
}

DeviceTree::DeviceTree() : EmulatedDriver("DeviceTree") {
  Install();
  pb::Bytes root = PathOf("PciRoot(0x0)");
  // The handle refers to this pool copy for as long as the protocol is installed, so the local
  // bytes would not do. The destructor frees it.
  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(emulator::AllocateCopyPool(root.data(), root.size()));
  BootServices()->InstallMultipleProtocolInterfaces(&root_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path,
                                                    &EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, root_bridge_io_,
                                                    &kTreeDeviceGuid, &marker_, nullptr);
}

DeviceTree::~DeviceTree() {
  // If the platform has gone first, there are no boot services left to undo the installation with.
  if (emulator::Platform::CurrentOrNull() == nullptr) return;
  // The children have to go before the root loses the protocols on which they were opened.
  BootServices()->DisconnectController(root_, nullptr, nullptr);
  // Fetched before the uninstall, since the handle can no longer supply the pointer afterwards and
  // the copy still has to be freed.
  EFI_DEVICE_PATH_PROTOCOL* path = PathProtocol(root_);
  BootServices()->UninstallMultipleProtocolInterfaces(root_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path,
                                                      &EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, root_bridge_io_,
                                                      &kTreeDeviceGuid, &marker_, nullptr);
  BootServices()->FreePool(path);
}

// Records a device without creating a handle. Its parent may be declared later, but the record
// must exist before the driver starts on that parent.
void DeviceTree::Add(const std::string& path, std::vector<std::pair<EFI_GUID, VOID*>> protocols) {
  pb::Bytes full = PathOf(path);
  // The last node is the device's own; the rest is its parent's path.
  const EFI_DEVICE_PATH_PROTOCOL* node = pb::View(full);
  const EFI_DEVICE_PATH_PROTOCOL* last = node;
  while (!pb::IsEndNode(pb::NextNode(node))) node = pb::NextNode(node), last = node;
  auto device = std::make_unique<Device>();
  // For PciRoot(0x0)/Pci(0x1F,0x2) the nodes take 12 and 6 bytes and the end node 4. The parent
  // size is 12, so the stored parent path is 16 bytes and the stored node 10.
  const size_t parent_size = reinterpret_cast<const UINT8*>(last) - full.data();
  device->parent.assign(full.begin(), full.begin() + parent_size);
  pb::Bytes end = pb::End();
  // The end node makes the parent a complete path, which ChildrenDeclaredFor can compare byte for
  // byte with that of a handle.
  device->parent.insert(device->parent.end(), end.begin(), end.end());
  // The length is stored as two single bytes, low byte first, and includes the node's header.
  const size_t length = last->Length[0] | (last->Length[1] << 8);
  device->node.assign(reinterpret_cast<const UINT8*>(last), reinterpret_cast<const UINT8*>(last) + length);
  device->node.insert(device->node.end(), end.begin(), end.end());
  // The marker lets this same driver bind to the child later and create the next level below it.
  protocols.push_back({kTreeDeviceGuid, &marker_});
  device->protocols = std::move(protocols);
  devices_.push_back(std::move(device));
}

BlockDevice& DeviceTree::AddBlockDevice(const std::string& path, bool removable) {
  auto device = std::make_unique<BlockDevice>();
  device->media.BlockSize = 512;
  device->media.MediaPresent = true;
  device->media.RemovableMedia = removable;
  device->block0.assign(512, 0);
  device->protocol.Revision = EFI_BLOCK_IO_PROTOCOL_REVISION;
  device->protocol.Media = &device->media;
  device->protocol.ReadBlocks = ReadBlocks;
  Add(path, {{EFI_BLOCK_IO_PROTOCOL_GUID, &device->protocol}});
  // Moving the owner leaves the object where it is, so the protocol pointer recorded by Add and
  // the returned reference stay valid as the list grows.
  block_devices_.push_back(std::move(device));
  return *block_devices_.back();
}

FileSystem& DeviceTree::AddFileSystem(const std::string& path, const Files& files) {
  auto fs = std::make_unique<FileSystem>();
  fs->protocol.Revision = 0x00010000;
  fs->protocol.OpenVolume = OpenVolume;
  // A file's content is an image made from the program name, which ties the path to a registered
  // program.
  for (const auto& [name, program] : files) fs->files[name] = emulator::ImageFileBytes(program);
  Add(path, {{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fs->protocol}});
  file_systems_.push_back(std::move(fs));
  return *file_systems_.back();
}

UsbDevice& DeviceTree::AddUsbStick(const std::string& path, UINT16 vendor, UINT16 product,
                                   const std::u16string& serial, std::vector<std::pair<EFI_GUID, VOID*>> extra) {
  auto usb = std::make_unique<UsbDevice>();
  usb->device.IdVendor = vendor;
  usb->device.IdProduct = product;
  // The index only has to be non-zero and match what GetStringDescriptor compares it with.
  usb->device.StrSerialNumber = 3;
  usb->interface.InterfaceClass = 0x08;  // mass storage
  usb->interface.InterfaceSubClass = 0x06;
  usb->interface.InterfaceProtocol = 0x50;
  usb->serial = serial;
  usb->protocol.UsbGetDeviceDescriptor = GetDeviceDescriptor;
  usb->protocol.UsbGetInterfaceDescriptor = GetInterfaceDescriptor;
  usb->protocol.UsbGetStringDescriptor = GetStringDescriptor;
  auto block = std::make_unique<BlockDevice>();
  block->media.BlockSize = 512;
  block->media.MediaPresent = true;
  block->media.RemovableMedia = true;
  block->block0.assign(512, 0);
  block->protocol.Media = &block->media;
  block->protocol.ReadBlocks = ReadBlocks;
  // Both protocols go on one handle, so the stick is a USB device and a disk at the same path.
  extra.push_back({EFI_USB_IO_PROTOCOL_GUID, &usb->protocol});
  extra.push_back({EFI_BLOCK_IO_PROTOCOL_GUID, &block->protocol});
  Add(path, std::move(extra));
  // Taken before the move below empties the local owner; block_devices_ keeps the object alive.
  usb_blocks_.push_back(block.get());
  block_devices_.push_back(std::move(block));
  usb_devices_.push_back(std::move(usb));
  return *usb_devices_.back();
}

EFI_HANDLE DeviceTree::HandleAt(const std::string& path) const {
  const pb::Bytes wanted = PathOf(path);
  // Only handles that exist now are searched, so a declared device whose parent has not been
  // started gives null.
  for (EFI_HANDLE handle : emulator::Platform::Current().Handles().HandlesWith(EFI_DEVICE_PATH_PROTOCOL_GUID))
    if (pb::Copy(PathProtocol(handle)) == wanted) return handle;
  return nullptr;
}

std::vector<const DeviceTree::Device*> DeviceTree::ChildrenDeclaredFor(EFI_HANDLE controller) const {
  std::vector<const Device*> children;
  EFI_DEVICE_PATH_PROTOCOL* path = PathProtocol(controller);
  if (path == nullptr) return children;
  const pb::Bytes bytes = pb::Copy(path);
  // Children come out in the order in which they were added.
  for (const auto& device : devices_)
    if (device->parent == bytes) children.push_back(device.get());
  return children;
}

EFI_STATUS DeviceTree::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_STATUS status = TestProtocol(controller, kTreeDeviceGuid);
  if (EFI_ERROR(status)) return status;
  // A leaf is refused although it carries the marker, so it never appears among the started
  // controllers.
  return ChildrenDeclaredFor(controller).empty() ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

EFI_STATUS DeviceTree::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* marker = nullptr;
  EFI_STATUS status = OpenByDriver(controller, kTreeDeviceGuid, &marker);
  if (EFI_ERROR(status)) return status;
  // Recorded after the open has succeeded, so a refused start leaves neither an entry nor
  // children.
  started_.push_back(PathText(controller));
  for (const Device* device : ChildrenDeclaredFor(controller))
    AddChild(controller, kTreeDeviceGuid, pb::View(device->node), device->protocols);
  return EFI_SUCCESS;
}

}  // namespace boot_test
