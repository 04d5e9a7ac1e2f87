/*
 * Packs separately built packages into one HII package list in a single pool buffer. The variadic
 * arguments are walked twice: the first walk validates each length and sums the total, the second
 * copies the bodies. The copy loop has no checks of its own and relies on the first walk having
 * accepted every argument.
 */
#include "lib/hii_package_list.h"

#include "lib/pool_memory.h"

namespace bootmanager {
namespace {

struct PackageListHeader {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;
};
static_assert(sizeof(PackageListHeader) == 20);

// An HII package header with a 24-bit length of 4 and the end-of-list type.
constexpr UINT8 kEndPackage[4] = {4, 0, 0, 0xDF};
constexpr UINT32 kLengthFieldSize = sizeof(UINT32);

// Reads the length through a byte copy, so the package need not be aligned for UINT32.
UINT32 PackageArgumentLength(const VOID* package) {
  UINT32 length = 0;
  __builtin_memcpy(&length, package, sizeof(length));
  return length;
}

}  // namespace

VOID* BuildHiiPackageList(UINTN count, const EFI_GUID* packageListGuid, ...) {
  if (packageListGuid == nullptr) return nullptr;
  __builtin_va_list arguments;
  // First pass: the total, refusing lengths that could not be packages.
  UINT64 total = sizeof(PackageListHeader) + sizeof(kEndPackage);
  __builtin_va_start(arguments, packageListGuid);
  bool valid = true;
  for (UINTN i = 0; i < count && valid; ++i) {
    const VOID* package = __builtin_va_arg(arguments, const VOID*);
    valid = package != nullptr && PackageArgumentLength(package) >= kLengthFieldSize;
    // The length prefix is not copied, so lengths 12 and 8 add 8 and 4 to the initial 24, giving
    // 36.
    if (valid) total += PackageArgumentLength(package) - kLengthFieldSize;
    // Checked after each addition, so the 64-bit sum cannot wrap and the later cast to UINT32
    // loses nothing.
    valid = valid && total <= 0xFFFFFFFF;
  }
  __builtin_va_end(arguments);
  if (!valid) return nullptr;

  auto* list = static_cast<UINT8*>(AllocateZeroBootPool(total));
  if (list == nullptr) return nullptr;
  PackageListHeader header = {*packageListGuid, static_cast<UINT32>(total)};
  __builtin_memcpy(list, &header, sizeof(header));
  UINTN offset = sizeof(header);
  // Restarts at the first package argument; the earlier walk used the list up.
  __builtin_va_start(arguments, packageListGuid);
  for (UINTN i = 0; i < count; ++i) {
    const auto* package = static_cast<const UINT8*>(__builtin_va_arg(arguments, const VOID*));
    const UINT32 bytes = PackageArgumentLength(package) - kLengthFieldSize;
    MoveMemory(list + offset, package + kLengthFieldSize, bytes);
    offset += bytes;
  }
  __builtin_va_end(arguments);
  __builtin_memcpy(list + offset, kEndPackage, sizeof(kEndPackage));
  return list;
}

}  // namespace bootmanager
