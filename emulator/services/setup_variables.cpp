/*
 * Builds the reference board's setup variables as byte images and transfers them to a variable
 * store. ReferenceSetupVariables starts each image as zeros and sets single bytes; a caller may
 * then edit or reset members before StoreSetupVariables writes them. The store ends up matching
 * the structure, so a member that was reset also removes what an earlier call stored.
 */
#include "emulator/services/setup_variables.h"

#include <initializer_list>
#include <utility>

#include "protocols/setup_variables.h"

namespace emulator {
namespace {

// Every offset must be below `size`, since the index is not checked. A repeated offset keeps the
// last byte given.
std::vector<UINT8> Value(size_t size, std::initializer_list<std::pair<size_t, UINT8>> bytes) {
  std::vector<UINT8> value(size, 0);
  for (const auto& [offset, byte] : bytes) value[offset] = byte;
  return value;
}

void Store(VariableStore& store, const CHAR16* name, const EFI_GUID& guid,
           const std::optional<std::vector<UINT8>>& value) {
  // UEFI allows runtime access only together with boot-service access, so the two go together.
  constexpr UINT32 kAttributes =
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // Zero-length data is the UEFI way to delete a variable. The lookup limits that request to
  // variables the store really has.
  if (value) store.Set(name, guid, kAttributes, *value);
  else if (store.Find(name, guid) != nullptr) store.Set(name, guid, kAttributes, {});
}

}  // namespace

SetupVariables ReferenceSetupVariables() {
  SetupVariables values;
  // Pairs are offset and byte; the first two read as the little-endian 16-bit value 0x1234.
  values.setup = Value(SETUP_VARIABLE_SIZE,
                       {{0x00, 0x34}, {0x01, 0x12}, {0x02, 1},    {0x03, 2},    {0x06, 1},    {0x07, 1},
                        {0x0B, 1},    {0x0C, 3},    {0x0D, 1},    {0x0E, 1},    {0x10, 1},    {0x11, 1},
                        {0x45, 1},    {0x5A, 1},    {0x5E, 1},    {0x60, 1},    {0x63, 1},    {0x64, 1},
                        {0x65, 1},    {0x66, 1},    {0x67, 1},    {0x68, 7},    {0x69, 1},    {0x6A, 1},
                        {0x6E, 0x55}, {0x6F, 0x66}, {0xBD, 1},    {0xC5, 1},    {0xC6, 1},    {0xC7, 1},
                        {0xC8, 1},    {0xC9, 1}});
  values.system = Value(PLATFORM_SYSTEM_VARIABLE_SIZE, {{0x03, 1}, {0x0B, 1}});  // UEFI boot on
  values.sa_ppi = Value(SA_PPI_SETUP_VARIABLE_SIZE, {{0x33, 1}});
  values.pch_protocol = Value(PCH_PROTOCOL_SETUP_VARIABLE_SIZE, {{0x62, 2}, {0x66, 1}, {0x68, 1}});
  values.dptf_protocol = Value(DPTF_PROTOCOL_SETUP_VARIABLE_SIZE, {{4, 1}});
  values.pch_ppi = Value(PCH_PPI_SETUP_VARIABLE_SIZE, {{0x18, 1}});
  return values;
}

void StoreSetupVariables(VariableStore& store, const SetupVariables& values) {
  Store(store, SETUP_VARIABLE_NAME, SETUP_VARIABLE_GUID, values.setup);
  Store(store, PLATFORM_SYSTEM_VARIABLE_NAME, PLATFORM_SYSTEM_VARIABLE_GUID, values.system);
  Store(store, SA_PPI_SETUP_VARIABLE_NAME, SA_PPI_SETUP_VARIABLE_GUID, values.sa_ppi);
  Store(store, PCH_PROTOCOL_SETUP_VARIABLE_NAME, PCH_PROTOCOL_SETUP_VARIABLE_GUID, values.pch_protocol);
  Store(store, DPTF_PROTOCOL_SETUP_VARIABLE_NAME, DPTF_PROTOCOL_SETUP_VARIABLE_GUID, values.dptf_protocol);
  Store(store, PCH_PPI_SETUP_VARIABLE_NAME, PCH_PPI_SETUP_VARIABLE_GUID, values.pch_ppi);
}

}  // namespace emulator
