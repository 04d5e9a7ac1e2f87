// PruneOrderVariable: "BootOrder" and "DriverOrder" name only options that exist.
#include "lib/byte_view.h"
#include "lib/pool_buffer.h"
#include "options/load_option_list.h"
#include "options/load_option_lists.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {
namespace {

// More than this many remaining entries leave the variable as it is.
constexpr UINTN kMaxRewrittenEntries = 32;

}  // namespace

EFI_STATUS PruneOrderVariable(const CHAR16* name, UINT64 type) {
  if (name == nullptr || !IsValidLoadOptionType(type)) return EFI_INVALID_PARAMETER;
  UINTN size = 0;
  PoolBuffer<VOID> order;
  const EFI_STATUS status = ReadGlobalVariable(name, nullptr, &size, order.Out());
  if (EFI_ERROR(status)) return status;

  // The running system may write an odd size: only whole entries count.
  const ByteView entries(order.Get(), size);
  const UINTN count = size / 2;
  PoolBuffer<UINT16> kept(AllocateZeroBootPool(count * 2 + 2));
  if (!kept) return EFI_OUT_OF_RESOURCES;
  UINTN keptCount = 0;
  for (UINTN i = 0; i < count; ++i) {
    UINT16 number = 0;
    entries.Read(2 * i, &number);
    // Duplicates of an existing option stay.
    if (!EFI_ERROR(FindLoadOption(number, type, nullptr))) kept.Get()[keptCount++] = number;
  }
  if (keptCount == count || keptCount > kMaxRewrittenEntries) return EFI_SUCCESS;
  return WriteGlobalVariable(name, kNonVolatileVariable, keptCount * 2, keptCount == 0 ? nullptr : kept.Get());
}

}  // namespace bootmanager
