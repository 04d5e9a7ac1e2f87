// BuildDefaultBootOptions: the default options of a first boot, their order
// variables and the role variables through which other components find them.
#include "devices/platform_boot_configuration.h"
#include "lib/format_string.h"
#include "lib/pool_buffer.h"
#include "lib/wide_string.h"
#include "options/load_option_list.h"
#include "options/load_option_lists.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"
#include "tables/default_load_option_table.h"
#include "tables/table_device_path.h"

namespace bootmanager {
namespace {

// Non-volatile, boot-service access only: the running system does not see them.
constexpr UINT32 kRoleVariableAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Each list built on a first boot holds at most this many numbers.
constexpr UINTN kMaxListedOptions = 32;

struct OptionNumberList {
  UINT16 Numbers[kMaxListedOptions];
  UINTN Count;

  // Out of line: inlined into the three places of the table walk, it costs
  // the walk more than the calls do.
  __attribute__((noinline)) void Add(UINT16 number) {
    if (Count < kMaxListedOptions) Numbers[Count++] = number;
  }
  EFI_STATUS Write(const CHAR16* name) const {
    return WriteGlobalVariable(name, kNonVolatileVariable, Count * sizeof(UINT16), Count == 0 ? nullptr : Numbers);
  }
};

struct RoleVariable {
  UINT32 Flag;
  const CHAR16* Name;
};
// In the order the flags are tested; only the first set one is written.
constexpr RoleVariable kRoleVariables[] = {
    {kDefaultRowBootMenu, u"BootMenu"},
    {kDefaultRowRecovery, u"Recovery"},
    {kDefaultRowBootAllHdd, u"BootAllHDD"},
    {kDefaultRowBootAllCdRom, u"BootAllCDROM"},
    {kDefaultRowBiosSetup, u"BiosSetup"},
    {kDefaultRowBootAllPciLan, u"BootAllPciLan"},
    {kDefaultRowBootNextBootOption, u"BootNextBootOption"},
};
constexpr UINT32 kBootOptionNoFlags = 0xFFF00000;

// "BootOptionNo_" and two digits, terminator included.
constexpr UINTN kRoleNameChars = 16;

// Writes the role variable of the row's flags, if any, with the option number.
void WriteRoleVariable(UINT32 flags, UINT16 number) {
  for (const RoleVariable& role : kRoleVariables) {
    if ((flags & role.Flag) == 0) continue;
    WriteGlobalVariable(role.Name, kRoleVariableAttributes, sizeof(number), &number);
    return;
  }
  if ((flags & kBootOptionNoFlags) == 0) return;
  // The index is the bit length of the flags above bit 20: bit 20 alone
  // gives 00, bit 21 gives 01, bit 22 gives 02, bit 23 gives 03.
  UINT32 index = 0;
  for (UINT32 rest = flags >> 21; rest != 0; rest >>= 1) ++index;
  CHAR16 name[kRoleNameChars];
  PrintToBuffer(name, sizeof(name), u"BootOptionNo_%02d", index);
  WriteGlobalVariable(name, kRoleVariableAttributes, sizeof(number), &number);
}

}  // namespace

EFI_STATUS BuildDefaultBootOptions() {
  if (!BootOrderWasMissing()) return EFI_SUCCESS;

  OptionNumberList bootOrder = {};
  OptionNumberList driverOrder = {};
  OptionNumberList protectedOptions = {};
  const DefaultLoadOptionTableView& table = *mDefaultLoadOptionTable;
  for (UINTN position = 0;; ++position) {
    const DEFAULT_LOAD_OPTION_ROW* row = DefaultLoadOptionRowAt(table, position);
    if (row == nullptr || (row->Flags & kDefaultRowEndOfTable) != 0) break;

    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
    if (EFI_ERROR(TableTextToDevicePath(row->DevicePathText, path.Out()))) continue;
    const UINT32 optionalDataSize = row->OptionalData != nullptr ? static_cast<UINT32>(WideStrSize(row->OptionalData)) : 0;
    UINT16 number = 0;
    if (EFI_ERROR(AddNewLoadOption(&number, row->OptionKind, row->Attributes, row->Description, path.Get(),
                                   optionalDataSize, row->OptionalData, nullptr)))
      continue;

    if (row->OptionKind == LOAD_OPTION_TYPE_BOOT && (row->Attributes & LOAD_OPTION_HIDDEN) == 0) bootOrder.Add(number);
    if (row->OptionKind == LOAD_OPTION_TYPE_DRIVER) driverOrder.Add(number);
    WriteRoleVariable(row->Flags, number);
    if ((row->Flags & kDefaultRowProtected) != 0) protectedOptions.Add(number);
  }

  bootOrder.Write(u"BootOrder");
  bootOrder.Write(u"BootOrderDefault");
  driverOrder.Write(u"DriverOrder");
  protectedOptions.Write(u"ProtectedBootOptions");
  return EFI_SUCCESS;
}

}  // namespace bootmanager
