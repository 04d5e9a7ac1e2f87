#include "legacy/smm_table.h"

#include "lib/service_tables.h"
#include "protocols/legacy_smm_info.h"

namespace bootmanager {
namespace {

constinit UINT8* mSmmTable = nullptr;

// Bits 0-8 of an entry's attributes (type, port and data granularity) stay
// clear; bit 15 of its function (the owner) too.
constexpr UINT16 kFunctionNumberMask = 0x7FFF;

void PutU16(UINT8* at, UINT16 value) {
  at[0] = static_cast<UINT8>(value);
  at[1] = static_cast<UINT8>(value >> 8);
}

}  // namespace

UINT8* SmmTableBuffer() {
  if (mSmmTable != nullptr) return mSmmTable;
  // The boot table stores a 32-bit address: the table must lie below 4 GiB.
  EFI_PHYSICAL_ADDRESS address = 0xFFFFFFFF;
  if (EFI_ERROR(gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &address))) return nullptr;
  mSmmTable = reinterpret_cast<UINT8*>(static_cast<UINTN>(address));
  return mSmmTable;
}

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
void BuildSmmTable(UINT8* Table) {
  __builtin_memset(Table, 0, LEGACY_SMM_TABLE_SIZE);
  LEGACY_SMM_INFO_PROTOCOL* smmInfo = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&LEGACY_SMM_INFO_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&smmInfo))) ||
      smmInfo == nullptr || smmInfo->GetFunction == nullptr)
    return;
  UINT16 count = 0;
  for (UINTN index = 0; index < LEGACY_SMM_FUNCTION_COUNT; ++index) {
    EFI_GUID function = LEGACY_SMM_FUNCTION_GUIDS[index];
    UINT64 data = 0;
    if (EFI_ERROR(smmInfo->GetFunction(&function, &data))) continue;
    UINT8* entry = Table + 2 + count * LEGACY_SMM_TABLE_ENTRY_SIZE;
    PutU16(entry, 0);
    PutU16(entry + 2, static_cast<UINT16>(index & kFunctionNumberMask));
    entry[4] = smmInfo->SmmPort;
    entry[5] = static_cast<UINT8>(data);
    ++count;
  }
  PutU16(Table, count);
}

}  // namespace bootmanager
