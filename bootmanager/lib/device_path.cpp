#include "lib/device_path.h"

#include "lib/pool_buffer.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "lib/wide_string.h"

namespace bootmanager {
namespace {

constexpr EFI_DEVICE_PATH_PROTOCOL kEndEntire = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}};

// Where the first END_ENTIRE_DEVICE_PATH node of `bytes` is; 0 when the path
// is malformed (a path can never be 0 bytes long).
UINTN SizeUpToEntireEnd(ByteView bytes) {
  DevicePathWalker walker(bytes);
  for (DevicePathNode node; walker.Next(&node);)
    if (node.IsEndEntire()) return walker.Offset();
  return 0;
}

// Where the first END_ENTIRE_DEVICE_PATH node of a path starts: the bytes of
// the nodes before it. The end node's own length is taken from the node, not
// assumed to be 4, because a stored end node may be longer; cutting 4 bytes
// off such a path would keep part of its end node and corrupt what is
// appended after it. False for a malformed path.
bool NodesBeforeEntireEnd(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN* nodesSize) {
  DevicePathWalker walker(path, MAX_DEVICE_PATH_SIZE);
  for (DevicePathNode node; walker.Next(&node);) {
    if (node.IsEndEntire()) {
      *nodesSize = walker.Offset() - node.Length();
      return true;
    }
  }
  return false;
}

EFI_DEVICE_PATH_PROTOCOL* AsPath(VOID* buffer) { return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(buffer); }

const EFI_DEVICE_PATH_PROTOCOL* Advance(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(path) + bytes);
}

constexpr EFI_DEVICE_PATH_PROTOCOL kEndInstance = {
    END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}};

// Writes a 4-byte END_ENTIRE_DEVICE_PATH node at `at`.
void WriteEndNode(UINT8* at) { __builtin_memcpy(at, &kEndEntire, sizeof(kEndEntire)); }

// Joins the first `sizeA` bytes of `a`, `sizeMiddle` bytes of `middle` and
// `sizeB` bytes of `b` into a new buffer.
EFI_DEVICE_PATH_PROTOCOL* Concatenate(const VOID* a, UINTN sizeA, const VOID* middle, UINTN sizeMiddle,
                                      const VOID* b, UINTN sizeB) {
  auto* joined = static_cast<UINT8*>(AllocateBootPool(sizeA + sizeMiddle + sizeB));
  if (joined == nullptr) return nullptr;
  MoveMemory(joined, a, sizeA);
  MoveMemory(joined + sizeA, middle, sizeMiddle);
  MoveMemory(joined + sizeA + sizeMiddle, b, sizeB);
  return AsPath(joined);
}

// a's nodes, then `separatorSize` bytes of `separator` in place of a's
// entire end, then all of b; the null and malformed cases are those of
// AppendDevicePath.
EFI_DEVICE_PATH_PROTOCOL* JoinPaths(const EFI_DEVICE_PATH_PROTOCOL* a, const EFI_DEVICE_PATH_PROTOCOL* b,
                                    const EFI_DEVICE_PATH_PROTOCOL* separator, UINTN separatorSize) {
  if (a == nullptr) return DuplicateDevicePath(b);
  if (b == nullptr) return DuplicateDevicePath(a);
  UINTN nodesA = 0;
  const UINTN sizeB = DevicePathSize(b);
  if (!NodesBeforeEntireEnd(a, &nodesA) || sizeB == 0) return nullptr;
  return Concatenate(a, nodesA, separator, separatorSize, b, sizeB);
}

}  // namespace

bool DevicePathWalker::Next(DevicePathNode* node) {
  if (malformed_ || offset_ == bytes_.Size()) return false;
  UINT16 length = 0;
  // Checked before the node is used: a length below the header would never
  // advance the walk, and one beyond the buffer would read past it.
  if (!bytes_.Read(offset_ + 2, &length) || length < sizeof(EFI_DEVICE_PATH_PROTOCOL) ||
      !bytes_.Fits(offset_, length)) {
    malformed_ = true;
    return false;
  }
  *node = DevicePathNode(bytes_.Sub(offset_, length));
  offset_ += length;
  return true;
}

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return DevicePathSize(path, MAX_DEVICE_PATH_SIZE);
}

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize) {
  return SizeUpToEntireEnd(ByteView(path, maxSize));
}

bool IsValidDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize) {
  return DevicePathSize(path, maxSize) != 0;
}

EFI_DEVICE_PATH_PROTOCOL* DevicePathOfHandle(EFI_HANDLE handle) {
  VOID* path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) return nullptr;
  return AsPath(path);
}

EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const UINTN size = DevicePathSize(path);
  if (size == 0) return nullptr;
  return AsPath(AllocateCopyBootPool(size, path));
}

bool DevicePathsEqual(const EFI_DEVICE_PATH_PROTOCOL* a, const EFI_DEVICE_PATH_PROTOCOL* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const UINTN size = DevicePathSize(a);
  return size != 0 && size == DevicePathSize(b) && CompareMemory(a, b, size) == 0;
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* a,
                                           const EFI_DEVICE_PATH_PROTOCOL* b) {
  return JoinPaths(a, b, nullptr, 0);
}

EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* a,
                                                   const EFI_DEVICE_PATH_PROTOCOL* b) {
  // a's nodes, a 4-byte instance end in place of its entire end, then b.
  return JoinPaths(a, b, &kEndInstance, sizeof(kEndInstance));
}

EFI_DEVICE_PATH_PROTOCOL* NextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL** cursor, UINTN* size) {
  UINTN remaining = MAX_DEVICE_PATH_SIZE;
  return NextDevicePathInstance(cursor, &remaining, size);
}

EFI_DEVICE_PATH_PROTOCOL* NextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL** cursor, UINTN* remaining,
                                                 UINTN* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  if (cursor == nullptr || *cursor == nullptr || remaining == nullptr) return nullptr;
  DevicePathWalker walker(*cursor, *remaining);
  DevicePathNode end;
  for (DevicePathNode node; walker.Next(&node);) {
    if (node.IsEnd()) {
      end = node;
      break;
    }
  }
  if (end.Raw() == nullptr) {
    // No end node inside the bytes: there is no instance to give, and a
    // caller that loops until the cursor is null must stop here.
    *cursor = nullptr;
    *remaining = 0;
    return nullptr;
  }
  const UINTN nodesSize = walker.Offset() - end.Length();
  const auto* start = reinterpret_cast<const UINT8*>(*cursor);
  *size = nodesSize + END_DEVICE_PATH_LENGTH;
  if (end.SubType() < END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    *cursor = Advance(*cursor, walker.Offset());
    *remaining -= walker.Offset();
  } else {
    *cursor = nullptr;
    *remaining = 0;
  }
  // The copy ends with an entire end of its own, so the caller's path is
  // never written to (it may be read-only or shared).
  auto* copy = static_cast<UINT8*>(AllocateBootPool(*size));
  if (copy == nullptr) return nullptr;
  MoveMemory(copy, start, nodesSize);
  WriteEndNode(copy + nodesSize);
  return AsPath(copy);
}

bool IsMultiInstanceDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (DevicePathSize(path) == 0) return false;
  DevicePathWalker walker(path, MAX_DEVICE_PATH_SIZE);
  for (DevicePathNode node; walker.Next(&node);) {
    if (node.IsEndInstance()) return true;
    if (node.IsEndEntire()) return false;
  }
  return false;
}

const EFI_DEVICE_PATH_PROTOCOL* LastDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* path) {
  DevicePathWalker walker(path, MAX_DEVICE_PATH_SIZE);
  const EFI_DEVICE_PATH_PROTOCOL* previous = nullptr;
  for (DevicePathNode node; walker.Next(&node);) {
    if (node.IsEndEntire()) return previous;
    previous = node.Raw();
  }
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL* AppendFilePathNode(EFI_HANDLE handle, const CHAR16* fileName) {
  if (fileName == nullptr) return nullptr;
  const UINTN nameSize = WideStrSize(fileName);
  const UINTN nodeLength = nameSize + sizeof(EFI_DEVICE_PATH_PROTOCOL);
  // The node length is 16 bits; a longer name cannot be described.
  if (nodeLength > 0xFFFF) return nullptr;
  PoolBuffer<UINT8> file(AllocateZeroBootPool(nodeLength + END_DEVICE_PATH_LENGTH));
  if (!file) return nullptr;
  auto* node = AsPath(file.Get());
  node->Type = MEDIA_DEVICE_PATH;
  node->SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(node, static_cast<UINT16>(nodeLength));
  MoveMemory(file.Get() + sizeof(EFI_DEVICE_PATH_PROTOCOL), fileName, nameSize);
  WriteEndNode(file.Get() + nodeLength);
  if (handle == nullptr) return AsPath(file.Release());
  return AppendDevicePath(DevicePathOfHandle(handle), node);
}

const EFI_DEVICE_PATH_PROTOCOL* NextPackedDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const UINTN size = DevicePathSize(path);
  if (size == 0) return nullptr;
  return Advance(path, size);
}

UINTN PackedDevicePathsSize(const EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count) {
  // Each path is bounded as if it were given alone.
  UINTN total = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL* path = paths; count != 0; --count) {
    const UINTN size = DevicePathSize(path);
    if (size == 0) return 0;
    total += size;
    path = Advance(path, size);
  }
  return total;
}

UINTN PackedDevicePathsSize(const EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count, UINTN maxSize) {
  const ByteView list(paths, maxSize);
  UINTN total = 0;
  for (UINTN i = 0; i < count; ++i) {
    const UINTN size = SizeUpToEntireEnd(list.From(total));
    if (size == 0) return 0;
    total += size;
  }
  return total;
}

EFI_STATUS AppendPackedDevicePaths(const EFI_DEVICE_PATH_PROTOCOL* newPaths, UINTN newCount,
                                   EFI_DEVICE_PATH_PROTOCOL** buffer, UINTN* count) {
  if (buffer == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  if (newCount == 0) return EFI_SUCCESS;
  const UINTN newSize = PackedDevicePathsSize(newPaths, newCount);
  const UINTN oldSize = PackedDevicePathsSize(*buffer, *count);
  if (newSize == 0 || (*count != 0 && oldSize == 0)) return EFI_INVALID_PARAMETER;
  EFI_DEVICE_PATH_PROTOCOL* joined = Concatenate(*buffer, oldSize, nullptr, 0, newPaths, newSize);
  if (joined == nullptr) return EFI_OUT_OF_RESOURCES;
  ReleasePool(*buffer);
  *buffer = joined;
  *count += newCount;
  return EFI_SUCCESS;
}

bool DevicePathNodeMatches(const EFI_DEVICE_PATH_PROTOCOL* pattern, const EFI_DEVICE_PATH_PROTOCOL* node) {
  if (pattern == nullptr) return true;
  if (node == nullptr) return false;
  const UINT16 patternLength = DevicePathNodeLength(pattern);
  const UINT16 nodeLength = DevicePathNodeLength(node);
  if (patternLength < sizeof(EFI_DEVICE_PATH_PROTOCOL) || nodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL))
    return false;
  if ((pattern->Type & 0x7F) != (node->Type & 0x7F) || pattern->SubType != node->SubType) return false;
  if ((node->Type & 0x7F) == MESSAGING_DEVICE_PATH && node->SubType == MSG_USB_DP) {
    // Port and interface are read at bytes 4 and 5; both nodes must hold them.
    if (patternLength < sizeof(USB_DEVICE_PATH) || nodeLength < sizeof(USB_DEVICE_PATH)) return false;
    const auto* usbPattern = reinterpret_cast<const USB_DEVICE_PATH*>(pattern);
    const auto* usbNode = reinterpret_cast<const USB_DEVICE_PATH*>(node);
    return (usbPattern->ParentPortNumber == 0xFF ||
            usbPattern->ParentPortNumber == usbNode->ParentPortNumber) &&
           (usbPattern->InterfaceNumber == 0xFF || usbPattern->InterfaceNumber == usbNode->InterfaceNumber);
  }
  return patternLength == nodeLength && CompareMemory(pattern, node, nodeLength) == 0;
}

bool DevicePathIsPrefix(const EFI_DEVICE_PATH_PROTOCOL* prefix, const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (prefix == nullptr) return true;
  if (path == nullptr) return false;
  UINTN prefixNodes = 0;
  UINTN pathNodes = 0;
  if (!NodesBeforeEntireEnd(prefix, &prefixNodes) || !NodesBeforeEntireEnd(path, &pathNodes)) return false;
  return prefixNodes < pathNodes && CompareMemory(prefix, path, prefixNodes) == 0;
}

bool HandleDevicePathIsPrefix(EFI_HANDLE prefixHandle, EFI_HANDLE handle) {
  const EFI_DEVICE_PATH_PROTOCOL* prefix = DevicePathOfHandle(prefixHandle);
  const EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handle);
  if (prefix == nullptr || path == nullptr) return false;
  return DevicePathIsPrefix(prefix, path);
}

}  // namespace bootmanager
