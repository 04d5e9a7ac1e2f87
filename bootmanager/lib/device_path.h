// Device paths: size, copy, append, instances, packed lists and matching.
//
// Several device paths are held in one of two ways, and every caller must
// know which one it has:
//
//   multi-instance device path ("ConIn", "ConOut", "ErrOut"):
//   +--------+--------+------+--------+------+--------+------+
//   | node   | node   | 7F01 | node   | 7F01 | node   | 7FFF |
//   +--------+--------+------+--------+------+--------+------+
//    \---- instance 1 ------/ \ instance 2 -/ \ instance 3 -/
//   instance ends (7F 01) between the instances, one entire end (7F FF) last
//
//   packed device path list (EFI_LOAD_OPTION FilePathList, expansion results):
//   +--------+------+--------+--------+------+--------+------+
//   | node   | 7FFF | node   | node   | 7FFF | node   | 7FFF |   count = 3
//   +--------+------+--------+--------+------+--------+------+
//    \-- path 1 ---/ \------ path 2 --------/ \-- path 3 ---/
//   whole paths back to back, each with its entire end; the count is kept
//   beside the buffer
//
// A node is an end node when (type & 0x7F) == 0x7F; subtype 0xFF ends the
// whole path, subtype 0x01 one instance.
//
// Malformed paths. Paths reach this driver from variables that the operating
// system may write, so every walk goes through DevicePathWalker: it yields a
// node only when the node's 4-byte header and its whole length lie inside
// the bytes the walk was given, and it ends as malformed at a node whose
// length is below 4 or that runs past them. A path is malformed when its walk
// ends that way or runs out of bytes before its END_ENTIRE_DEVICE_PATH node.
// What each operation gives for a malformed path is stated beside it; none
// reads past the bytes it was given and none loops.
//
// Bounds. The forms that take `maxSize` are bounded by the buffer the path
// came in (a variable value, a FilePathList); check outside input with them
// first. The forms without it serve paths that this driver built or that a
// firmware protocol gave, and walk at most MAX_DEVICE_PATH_SIZE bytes.
#pragma once

#include "lib/byte_view.h"
#include "uefi/uefi.h"

namespace bootmanager {

// The walk bound of a path whose buffer size is unknown: room for several
// nodes of the largest length (a file path node of a long name and the path
// it is appended to), far more than any real device has.
constexpr UINTN MAX_DEVICE_PATH_SIZE = 0x100000;

// One node that the walker checked: its header and all of its bytes lie
// inside the walked buffer.
class DevicePathNode {
 public:
  DevicePathNode() = default;
  explicit DevicePathNode(ByteView bytes) : bytes_(bytes) {}

  const EFI_DEVICE_PATH_PROTOCOL* Raw() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes_.Data());
  }
  ByteView Bytes() const { return bytes_; }
  UINT8 Type() const { return bytes_.Data()[0]; }
  UINT8 SubType() const { return bytes_.Data()[1]; }
  UINT16 Length() const { return static_cast<UINT16>(bytes_.Size()); }
  bool IsEnd() const { return (Type() & 0x7F) == END_DEVICE_PATH_TYPE; }
  bool IsEndEntire() const { return IsEnd() && SubType() == END_ENTIRE_DEVICE_PATH_SUBTYPE; }
  bool IsEndInstance() const { return IsEnd() && SubType() == END_INSTANCE_DEVICE_PATH_SUBTYPE; }

 private:
  ByteView bytes_;
};

// Steps over the nodes of a buffer, one node length at a time.
//
//   DevicePathWalker walker(path, size);
//   for (DevicePathNode node; walker.Next(&node);) { ... }
//   if (walker.Malformed()) ...
class DevicePathWalker {
 public:
  explicit DevicePathWalker(ByteView bytes) : bytes_(bytes) {}
  DevicePathWalker(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize) : bytes_(path, maxSize) {}

  // The next node; false when the bytes are used up or the next node does
  // not fit (then Malformed() is true and the walk stays ended).
  bool Next(DevicePathNode* node);
  bool Malformed() const { return malformed_; }
  // Bytes stepped over so far: the offset of the node that Next gives next.
  UINTN Offset() const { return offset_; }

 private:
  ByteView bytes_;
  UINTN offset_ = 0;
  bool malformed_ = false;
};

// Bytes up to and including the first END_ENTIRE_DEVICE_PATH node (instance
// ends inside are counted); 0 for null and for a malformed path.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path);
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize);
// True when the first `maxSize` bytes hold a whole, well-formed path.
bool IsValidDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN maxSize);

// The device path protocol of `handle`; null when it has none.
EFI_DEVICE_PATH_PROTOCOL* DevicePathOfHandle(EFI_HANDLE handle);

// A new copy of the whole path; null for null, malformed or when out of pool.
EFI_DEVICE_PATH_PROTOCOL* DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path);

// True when the sizes and the bytes are equal. Two nulls are equal; a
// malformed path equals nothing.
bool DevicePathsEqual(const EFI_DEVICE_PATH_PROTOCOL* a, const EFI_DEVICE_PATH_PROTOCOL* b);

// A new path: `a` without its end node, then all of `b`. A null side gives a
// copy of the other; two nulls, a malformed side or no pool give null.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* a,
                                           const EFI_DEVICE_PATH_PROTOCOL* b);

// A new multi-instance path: `a` with its END_ENTIRE_DEVICE_PATH node turned
// into END_INSTANCE_DEVICE_PATH, then all of `b`. A null side gives a copy of
// the other; a malformed side or no pool gives null.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* a,
                                                   const EFI_DEVICE_PATH_PROTOCOL* b);

// Takes the next instance of the multi-instance path that *cursor points to.
// Returns a new single-instance path (the instance's nodes and an
// END_ENTIRE_DEVICE_PATH node) that the caller frees, and stores its size
// (the instance's nodes + 4). The instance ends at the first end node of any
// subtype; after an instance end (subtype below 0xFF) the cursor moves to the
// following node, after the entire end it becomes null. The path itself is
// never written. A null cursor gives null and size 0. A malformed instance
// gives null and size 0 and sets the cursor to null, so that a loop over the
// instances ends. When the copy cannot be allocated the size and cursor
// are updated as for a success and null is returned.
EFI_DEVICE_PATH_PROTOCOL* NextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL** cursor, UINTN* size);
// The same within a buffer: *remaining holds the bytes from *cursor to the
// end of the buffer and is reduced as the cursor moves.
EFI_DEVICE_PATH_PROTOCOL* NextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL** cursor, UINTN* remaining,
                                                 UINTN* size);

// True at the first END_INSTANCE_DEVICE_PATH node, false at the
// END_ENTIRE_DEVICE_PATH node (other end subtypes are stepped over); false
// for null and for a malformed path.
bool IsMultiInstanceDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path);

// The node just before the END_ENTIRE_DEVICE_PATH node; null for null, for a
// path that is only an end node and for a malformed path.
const EFI_DEVICE_PATH_PROTOCOL* LastDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* path);

// A new path of a MEDIA_FILEPATH_DP node holding `fileName` and its
// terminator: alone for a null handle, else after the handle's device path.
// Null when the name does not fit a node's 16-bit length, when the handle's
// path is malformed, or when out of pool.
EFI_DEVICE_PATH_PROTOCOL* AppendFilePathNode(EFI_HANDLE handle, const CHAR16* fileName);

// The address just after the first END_ENTIRE_DEVICE_PATH node: the next path
// of a packed list. Null for null and for a malformed path.
const EFI_DEVICE_PATH_PROTOCOL* NextPackedDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path);

// Bytes taken by the first `count` whole paths of a packed list; 0 for null,
// for a count of 0 and when any of those paths is malformed.
UINTN PackedDevicePathsSize(const EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count);
// The same within a buffer of `maxSize` bytes: 0 also when the paths do not
// all lie inside it.
UINTN PackedDevicePathsSize(const EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count, UINTN maxSize);

// Replaces the packed list *buffer of *count paths by a new buffer holding
// those paths followed by the `newCount` paths of `newPaths`, frees the old
// buffer and adds `newCount` to *count. A `newCount` of 0 changes nothing.
// EFI_INVALID_PARAMETER for null arguments or a malformed list (old or new),
// EFI_OUT_OF_RESOURCES without pool; in both cases nothing is changed.
EFI_STATUS AppendPackedDevicePaths(const EFI_DEVICE_PATH_PROTOCOL* newPaths, UINTN newCount,
                                   EFI_DEVICE_PATH_PROTOCOL** buffer, UINTN* count);

// True when the node matches the pattern node: a null pattern matches
// everything, a null node nothing. Types (top bit masked off) and subtypes
// must be equal. For USB nodes a pattern port or interface of 0xFF matches
// any value and only those two bytes are compared; other nodes must have the
// same length and the same bytes. A node shorter than its header (or a USB
// node shorter than 6 bytes) matches nothing.
bool DevicePathNodeMatches(const EFI_DEVICE_PATH_PROTOCOL* pattern, const EFI_DEVICE_PATH_PROTOCOL* node);

// True when `prefix` (without its end node) is strictly shorter than `path`
// (without its end node) and equals its start byte for byte. A null prefix
// is a prefix of everything; a null or malformed path, or a malformed prefix,
// gives false.
bool DevicePathIsPrefix(const EFI_DEVICE_PATH_PROTOCOL* prefix, const EFI_DEVICE_PATH_PROTOCOL* path);
// DevicePathIsPrefix of the two handles' paths; false when either has none.
bool HandleDevicePathIsPrefix(EFI_HANDLE prefixHandle, EFI_HANDLE handle);

}  // namespace bootmanager
