// DefaultLoadOptionTable: one row per default load option, with the hotkey
// that launches it. On a first boot a Boot#### (or Driver####) option is
// created from every row, and a default hotkey from every row that has keys.
//
//   | row 0 | row 1 | ... | end row (flags bit 0) | "$BOD" RowSize RowCount Remap Indexes... |
//
// The "$BOD" block behind the rows says in which order readers visit them:
// with Remap 'Y' in the order of its index list (which ends with the index of
// the end row), with any other value in table order.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// Row flags.
constexpr UINT32 kDefaultRowEndOfTable = 1u << 0;
constexpr UINT32 kDefaultRowBootMenu = 1u << 1;
constexpr UINT32 kDefaultRowRecovery = 1u << 2;
constexpr UINT32 kDefaultRowProtected = 1u << 3;
constexpr UINT32 kDefaultRowBootAllHdd = 1u << 4;
constexpr UINT32 kDefaultRowBootAllCdRom = 1u << 5;
constexpr UINT32 kDefaultRowBiosSetup = 1u << 6;
constexpr UINT32 kDefaultRowBootAllPciLan = 1u << 7;
constexpr UINT32 kDefaultRowBootNextBootOption = 1u << 9;
constexpr UINT32 kDefaultRowBootOptionNoFirst = 1u << 20;  // bits 20-31: "BootOptionNo_%02d"

// Row modifier flags; flag bit n is EFI_BOOT_KEY_DATA bit 8 + n.
constexpr UINT32 kDefaultRowShift = 1u << 0;
constexpr UINT32 kDefaultRowCtrl = 1u << 1;
constexpr UINT32 kDefaultRowAlt = 1u << 2;
constexpr UINT32 kDefaultRowLogo = 1u << 3;
constexpr UINT32 kDefaultRowMenu = 1u << 4;
constexpr UINT32 kDefaultRowSysReq = 1u << 5;

struct DEFAULT_ROW_KEY {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
};

struct DEFAULT_LOAD_OPTION_ROW {
  UINT32 Flags;
  const CHAR16* Description;
  const CHAR16* DevicePathText;
  UINT64 OptionKind;  // 0 Boot####, 1 Driver####
  UINT32 Attributes;
  const CHAR16* Prompt;
  const CHAR16* Message;
  UINT64 Column;
  UINT64 Row;
  UINT32 Modifiers;
  DEFAULT_ROW_KEY Keys[3];  // the list ends at the first key whose two fields are 0
  const CHAR16* OptionalData;
  const CHAR16* KeyName;
  UINT16 Extra1;
  UINT16 Extra2;
  UINT32 Extra3;
  UINT16 Extra4;
  UINT16 Extra5;
  UINT32 Extra6;
  UINT16 Extra7;
  UINT16 Extra8;
};
static_assert(sizeof(DEFAULT_LOAD_OPTION_ROW) == 0x80);

// A table of rows and the order block behind it, as the readers see it.
struct DefaultLoadOptionTableView {
  const DEFAULT_LOAD_OPTION_ROW* Rows;
  UINTN RowCapacity;  // rows the table really holds: no visit goes beyond
  UINT8 Remap;        // 'Y': visit in the order of Indexes
  const UINT8* Indexes;
  UINTN IndexCount;
};

// The shipped table, and the table the boot manager reads (the shipped one
// unless a platform build points it elsewhere).
extern const DefaultLoadOptionTableView DefaultLoadOptionTable;
extern const DefaultLoadOptionTableView* mDefaultLoadOptionTable;

// The row visited at `position` (0, 1, ...) of the visiting order; null once
// the order (at most 256 visits) or the table is used up. Callers stop at the
// first row with kDefaultRowEndOfTable.
const DEFAULT_LOAD_OPTION_ROW* DefaultLoadOptionRowAt(const DefaultLoadOptionTableView& table, UINTN position);

}  // namespace bootmanager
