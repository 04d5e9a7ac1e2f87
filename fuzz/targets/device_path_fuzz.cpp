// Device-path walks and matches over bytes as a variable would hold them:
// the sized forms first, then, only on paths they found well-formed, the
// forms that trust a path to end.
//
// Input: | split (1) | path A (split bytes) | path B (the rest) |
#include <vector>

#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"

namespace {

using namespace bootmanager;

const EFI_DEVICE_PATH_PROTOCOL* AsPath(const std::vector<uint8_t>& bytes) {
  return bytes.empty() ? nullptr : reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

void WalkNodes(const std::vector<uint8_t>& bytes) {
  DevicePathWalker walker(ByteView(bytes.data(), bytes.size()));
  UINTN nodes = 0;
  for (DevicePathNode node; walker.Next(&node);) {
    ++nodes;
    if (node.Length() < 4 || walker.Offset() > bytes.size()) __builtin_trap();
  }
  (void)nodes;
}

// Every instance of a multi-instance path, as the console code takes them.
void WalkInstances(const std::vector<uint8_t>& bytes) {
  const EFI_DEVICE_PATH_PROTOCOL* cursor = AsPath(bytes);
  UINTN remaining = bytes.size();
  for (UINTN guard = 0; cursor != nullptr; ++guard) {
    if (guard > bytes.size()) __builtin_trap();  // an instance walk that does not advance
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* instance = NextDevicePathInstance(&cursor, &remaining, &size);
    if (instance != nullptr && !IsValidDevicePath(instance, size)) __builtin_trap();
    ReleasePool(instance);
  }
}

// The packed-list forms: count the whole paths that fit and append them to
// a list of their own.
void WalkPackedList(const std::vector<uint8_t>& bytes, UINTN count) {
  const EFI_DEVICE_PATH_PROTOCOL* paths = AsPath(bytes);
  const UINTN size = PackedDevicePathsSize(paths, count, bytes.size());
  if (size == 0) return;
  if (size > bytes.size()) __builtin_trap();
  // A list known to fit may now be walked without its bound.
  if (PackedDevicePathsSize(paths, count) != size) __builtin_trap();
  const EFI_DEVICE_PATH_PROTOCOL* next = paths;
  for (UINTN i = 0; i < count; ++i) next = NextPackedDevicePath(next);
  EFI_DEVICE_PATH_PROTOCOL* list = nullptr;
  UINTN listCount = 0;
  if (AppendPackedDevicePaths(paths, count, &list, &listCount) == EFI_SUCCESS &&
      AppendPackedDevicePaths(paths, count, &list, &listCount) == EFI_SUCCESS) {
    if (listCount != 2 * count || PackedDevicePathsSize(list, listCount) != 2 * size) __builtin_trap();
  }
  ReleasePool(list);
}

// Operations on two paths that the sized forms found whole.
void CombinePaths(const EFI_DEVICE_PATH_PROTOCOL* a, const EFI_DEVICE_PATH_PROTOCOL* b) {
  EFI_DEVICE_PATH_PROTOCOL* copy = DuplicateDevicePath(a);
  if (copy != nullptr && !DevicePathsEqual(copy, a)) __builtin_trap();
  ReleasePool(copy);
  EFI_DEVICE_PATH_PROTOCOL* joined = AppendDevicePath(a, b);
  if (joined != nullptr && DevicePathIsPrefix(joined, a)) __builtin_trap();
  ReleasePool(joined);
  EFI_DEVICE_PATH_PROTOCOL* multi = AppendDevicePathInstance(a, b);
  if (multi != nullptr && a != nullptr && b != nullptr && !IsMultiInstanceDevicePath(multi)) __builtin_trap();
  ReleasePool(multi);
  (void)IsMultiInstanceDevicePath(a);
  (void)LastDevicePathNode(a);
  (void)DevicePathIsPrefix(a, b);
  (void)DevicePathsEqual(a, b);
}

// Node matching as the board's match lists do it: the first node of A as
// the pattern against each node of B.
void MatchNodes(const std::vector<uint8_t>& pattern, const std::vector<uint8_t>& path) {
  DevicePathWalker first(ByteView(pattern.data(), pattern.size()));
  DevicePathNode patternNode;
  if (!first.Next(&patternNode)) return;
  DevicePathWalker walker(ByteView(path.data(), path.size()));
  for (DevicePathNode node; walker.Next(&node);) (void)DevicePathNodeMatches(patternNode.Raw(), node.Raw());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const uint8_t split = input.TakeByte();
  const std::vector<uint8_t> a = input.TakeBytes(split);
  const std::vector<uint8_t> b = input.TakeRest();

  for (const auto* bytes : {&a, &b}) {
    WalkNodes(*bytes);
    WalkInstances(*bytes);
    WalkPackedList(*bytes, 1 + (split & 3));
    (void)DevicePathSize(AsPath(*bytes), bytes->size());
  }
  MatchNodes(a, b);
  const bool aWhole = !a.empty() && IsValidDevicePath(AsPath(a), a.size());
  const bool bWhole = !b.empty() && IsValidDevicePath(AsPath(b), b.size());
  if (aWhole && bWhole) CombinePaths(AsPath(a), AsPath(b));
  if (aWhole) CombinePaths(AsPath(a), nullptr);
  platform.EndInput();
  return 0;
}
