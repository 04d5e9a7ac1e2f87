/*
 * Holds the default load options as constant data and hands them out one row at a time. OptionRow
 * and HotkeyRow fill each row by field position, and the rows and their order block form one
 * compile-time constant that DefaultLoadOptionTable exposes as pointers with bounds. A reader
 * calls DefaultLoadOptionRowAt with positions 0, 1, 2 and so on, using a view such as the one
 * mDefaultLoadOptionTable points to, and stops at the end row.
 */
#include "tables/default_load_option_table.h"

namespace bootmanager {
namespace {

// UEFI scan codes, which go in ScanCode with UnicodeChar 0. A printable or control key is the
// reverse: ScanCode 0 and the character, as in {0, 0x0020} for the space bar.
constexpr UINT16 kScanF1 = 0x0B;
constexpr UINT16 kScanF3 = 0x0D;
constexpr UINT16 kScanF5 = 0x0F;
constexpr UINT16 kScanF9 = 0x13;
constexpr UINT16 kScanF10 = 0x14;
constexpr UINT16 kScanF11 = 0x15;
constexpr UINT16 kScanF12 = 0x16;
constexpr UINT16 kScanDelete = 0x08;

// An option row without a hotkey.
constexpr DEFAULT_LOAD_OPTION_ROW OptionRow(UINT32 flags, const CHAR16* description, const CHAR16* path,
                                            UINT32 attributes) {
  // Values go in by position, so reordering the struct's fields means reordering them here and in
  // HotkeyRow. The 0 after the path selects Boot####, and the empty key list starts with {0, 0},
  // which ends it at once.
  return {flags, description, path, 0, attributes, nullptr, nullptr, 0, 0, 0, {}, nullptr, nullptr,
          0,     0,           0,    0, 0,          0,       0,       0};
}

// An option row whose hotkey is one key, with its prompt at (column, row).
constexpr DEFAULT_LOAD_OPTION_ROW HotkeyRow(UINT32 flags, const CHAR16* description, const CHAR16* path,
                                            UINT32 attributes, UINT32 modifiers, DEFAULT_ROW_KEY key,
                                            const CHAR16* prompt, const CHAR16* message, UINT64 column,
                                            UINT64 row) {
  // The two unused keys are {0, 0}, so the list ends right after the given key.
  return {flags, description, path, 0, attributes, prompt, message, column, row, modifiers, {key, {}, {}},
          nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Includes the end row: 22 options at indexes 0 to 21, then the end row at 22. Adding a row means
// raising this and extending the index list.
constexpr UINT8 kRowCount = 23;

// The rows and the "$BOD" order block right behind them.
struct ShippedTable {
  DEFAULT_LOAD_OPTION_ROW Rows[kRowCount];
  CHAR8 Signature[4];
  // The row size, 0x80 or 128 bytes, fits this 8-bit field; a row above 255 bytes would stop the
  // table from compiling.
  UINT8 RowSize;
  UINT8 RowCount;
  UINT8 Remap;
  // Positions in Rows, not option numbers.
  UINT8 Indexes[kRowCount];
};

// Flags combine the header's row bits: 0xC is recovery (4) plus protected (8). Attributes are UEFI
// load option bits: 0x1 active, 0x8 hidden, 0x100 application category, so 0x9 is active but
// hidden. With Remap 'N' the index list is not consulted; it is the identity, so 'Y' would give
// the same order.
constexpr ShippedTable kShippedTable = {
    {
        HotkeyRow(0x40, u"Setup", u"FvFile(721C8B66-426C-4E86-8E99-3457C46AB0B9)", 0x100, 0, {kScanDelete, 0},
                  u"DEL = Setup", u"Entering Setup", 1, 23),
        HotkeyRow(0x2, u"Boot Menu", u"FvFile(86488440-41BB-42C7-93AC-450FBF7766BF)", 0x100, 0, {kScanF5, 0},
                  u"F5 = Boot Menu", u"Entering Boot Menu", 16, 23),
        // The space bar, not Escape, takes the diagnostic splash.
        HotkeyRow(0x0, u"Diagnostic Splash", u"FvFile(A7D8D9A6-6AB0-4aeb-AD9D-163E59A7A380)", 0x100, 0, {0, 0x0020},
                  u"ESC = Diagnostic Splash", u"Show Diagnostic Splash", 54, 23),
        HotkeyRow(0x108, u"USB HDD:", u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", 0x1, 0,
                  {kScanF9, 0}, u"F9 = USB HDD", u"Boot from USB HDD", 16, 24),
        OptionRow(0x108, u"USB CD:", u"BootOptionProtocol(96127086-5aaa-4878-b66c-d49dd3ba6a55)", 0x1),
        HotkeyRow(0x108, u"USB FDD:", u"BootOptionProtocol(a215f06f-3088-43b5-a8b8-641009461e49)", 0x1, 0,
                  {kScanF10, 0}, u"F10 = USB FLOPPY", u"Boot from USB FLOPPY", 34, 23),
        // Prompt and message texts but no key: no hotkey.
        HotkeyRow(0x108, u"ATAPI CD:", u"BootOptionProtocol(0a09a2ae-dedf-4e21-8b3a-5e471856a354)", 0x1, 0, {0, 0},
                  u"NULL", u"NULL", 0, 0),
        HotkeyRow(0x20, u"CD-ROM:", u"BootOptionProtocol(02019dbe-11e2-48f3-9efa-0b983c96839b)", 0x9, 0,
                  {kScanF3, 0}, u"F3 = CD-ROM", u"Boot from CD-ROM", 1, 24),
        OptionRow(0x108, u"ATA HDD0:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 00)", 0x1),
        OptionRow(0x108, u"ATA HDD1:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 01)", 0x1),
        OptionRow(0x108, u"ATA HDD2:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 02)", 0x1),
        OptionRow(0x108, u"ATA HDD3:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 03)", 0x1),
        OptionRow(0x108, u"ATA HDD4:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 04)", 0x1),
        OptionRow(0x108, u"ATA HDD5:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 05)", 0x1),
        OptionRow(0x108, u"Other HDD:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 09)", 0x1),
        HotkeyRow(0xC, u"Internal Shell", u"FvFile(C57AD6B7-0515-40A8-9D21-551652854E37)", 0x1, 0, {kScanF11, 0},
                  u"                         ", u"Entering Internal Shell", 54, 24),
        HotkeyRow(0x188, u"PCI LAN:", u"BootOptionProtocol(af4aa878-2a2b-4efc-a79c-f5cc8f3d3803)", 0x1, 0,
                  {kScanF12, 0}, u"F12 = Legacy PXE", u"Boot from Legacy PXE", 34, 24),
        OptionRow(0x800000, u"IDER BOOT CDROM", u"PciRoot(0x0)/Pci(0x16,0x2)/Ata(Primary,Slave,0x0)", 0x9),
        OptionRow(0x400000, u"IDER BOOT Floppy", u"PciRoot(0x0)/Pci(0x16,0x2)/Ata(Primary,Master,0x0)", 0x9),
        OptionRow(0x10, u"ATA HDD:", u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6)", 0x9),
        HotkeyRow(0x200000, u"MEBx Hot Key", u"FvFile(AC6FD56A-3D41-4efd-A1B9-870293811A28)", 0x108,
                  kDefaultRowCtrl, {0, 0x0010}, u"Ctrl-P = MEBx Menu", u"Entering MEBx", 1, 23),
        HotkeyRow(0x100000, u"CIRA Hot Key", u"FvFile(EA9E92E1-22EF-4b5f-A5EE-1317B1E77B10)", 0x108,
                  kDefaultRowCtrl | kDefaultRowAlt, {kScanF1, 0}, u"Alt-Ctrl-F1 = CIRA Menu",
                  u"Entering CIRA Setup menu", 1, 23),
        OptionRow(kDefaultRowEndOfTable, nullptr, nullptr, 0),
    },
    {'$', 'B', 'O', 'D'},
    sizeof(DEFAULT_LOAD_OPTION_ROW),
    kRowCount,
    'N',
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
};

}  // namespace

// The view points into kShippedTable and copies nothing. Its own bounds, not the RowCount byte in
// the order block, limit the visits.
constinit const DefaultLoadOptionTableView DefaultLoadOptionTable = {
    kShippedTable.Rows, kRowCount, kShippedTable.Remap, kShippedTable.Indexes, kRowCount,
};

// The pointer itself is not const, so it can be aimed at another view, which must then outlive its
// readers.
constinit const DefaultLoadOptionTableView* mDefaultLoadOptionTable = &DefaultLoadOptionTable;

// Does not look at the end flag. In the shipped table position 22 yields the end row and position
// 23 yields null.
const DEFAULT_LOAD_OPTION_ROW* DefaultLoadOptionRowAt(const DefaultLoadOptionTableView& table, UINTN position) {
  // Row indexes are 8-bit: no order visits more than 256 rows.
  if (position > 0xFF) return nullptr;
  UINTN index = position;
  if (table.Remap == 'Y') {
    // Checked before Indexes is read, so a short index list ends the order without reading past
    // it.
    if (position >= table.IndexCount) return nullptr;
    index = table.Indexes[position];
  }
  // Bounds both orders: an index byte of 200 in a table of 23 rows yields null instead of a
  // pointer beyond the rows.
  if (index >= table.RowCapacity) return nullptr;
  return &table.Rows[index];
}

}  // namespace bootmanager
