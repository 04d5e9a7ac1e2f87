// What a text console shows: a grid of characters with their attributes and
// a cursor, kept the way EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL.OutputString moves
// it, and a transcript of every string written.
//
// OutputString's control characters: CR goes to column 0, LF one row down,
// BS one column back (to the end of the row above from column 0, never above
// the first row), NUL is nothing. A character written in the last column
// moves the cursor to the start of the next row, and going down from the
// last row scrolls the grid up by one row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

struct TextCell {
  CHAR16 ch = u' ';
  UINT8 attribute = 0x07;
};

class TextScreen {
 public:
  TextScreen() { Resize(80, 25, 0x07); }

  // A blank grid of the given size, cursor at the origin.
  void Resize(UINTN columns, UINTN rows, UINT8 attribute);
  void Clear(UINT8 attribute);
  // Writes `text` with `attribute`, as OutputString does, and appends it to the transcript.
  void Write(std::u16string_view text, UINT8 attribute);
  void SetCursor(UINTN column, UINTN row);

  UINTN Columns() const { return columns_; }
  UINTN Rows() const { return rows_; }
  UINTN CursorColumn() const { return column_; }
  UINTN CursorRow() const { return row_; }
  const TextCell& Cell(UINTN column, UINTN row) const { return cells_[row * columns_ + column]; }

  // Cells written since the last TakeChanges, and whether the grid moved as a whole (cleared, scrolled).
  struct Changes {
    bool whole = false;
    std::vector<std::pair<UINTN, UINTN>> cells;  // (column, row)
  };
  Changes TakeChanges();

  // The grid as UTF-8 text: one line per row, trailing blanks removed.
  std::string Text() const;
  // Row `row` as UTF-8, trailing blanks removed.
  std::string RowText(UINTN row) const;
  const std::u16string& Transcript() const { return transcript_; }

 private:
  void Put(CHAR16 ch, UINT8 attribute);
  void LineFeed();

  UINTN columns_ = 0;
  UINTN rows_ = 0;
  UINTN column_ = 0;
  UINTN row_ = 0;
  std::vector<TextCell> cells_;
  Changes changes_;
  std::u16string transcript_;
};

// UCS-2 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text);

}  // namespace emulator
