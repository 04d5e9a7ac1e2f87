/*
 * Keeps the character grid as one row-major array and applies text to it one character at a time.
 * Write records the text in the transcript and passes its characters to Put, which stores a cell
 * or moves the cursor and calls LineFeed when a row is left downwards. Along the way changes_
 * gathers what a renderer must redraw, until TakeChanges hands it over and starts afresh. RowText
 * and Text read the grid back through Utf8.
 */
#include "emulator/devices/text_screen.h"

#include "uefi/protocols/simple_text_output.h"

namespace emulator {

void TextScreen::Resize(UINTN columns, UINTN rows, UINT8 attribute) {
  columns_ = columns;
  rows_ = rows;
  cells_.assign(columns * rows, TextCell{u' ', attribute});
  column_ = row_ = 0;
  // Replaces the whole record, dropping single cells noted for the old grid. The transcript is not
  // cleared.
  changes_ = {.whole = true};
}

void TextScreen::Clear(UINT8 attribute) { Resize(columns_, rows_, attribute); }

void TextScreen::SetCursor(UINTN column, UINTN row) {
  // Keeps the cursor inside the grid, which Put relies on when it indexes cells_. A position
  // outside leaves the cursor where it was.
  if (column < columns_ && row < rows_) {
    column_ = column;
    row_ = row;
  }
}

// The column is left alone, so a bare LF continues below the current position; CR is what returns
// to column 0.
void TextScreen::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // Scroll: every row moves up one, the last row comes in blank with the attribute of the row it replaces.
  UINT8 attribute = cells_.empty() ? 0x07 : cells_.back().attribute;
  // Dropping the first columns_ cells shifts the rest up a row, because rows lie end to end. The
  // cursor stays on the last row.
  cells_.erase(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(columns_));
  cells_.insert(cells_.end(), columns_, TextCell{u' ', attribute});
  changes_.whole = true;
}

void TextScreen::Put(CHAR16 ch, UINT8 attribute) {
  switch (ch) {
    case CHAR_NULL:
      return;
    case CHAR_CARRIAGE_RETURN:
      column_ = 0;
      return;
    case CHAR_LINEFEED:
      LineFeed();
      return;
    case CHAR_BACKSPACE:
      if (column_ > 0) {
        --column_;
      } else if (row_ > 0) {
        --row_;
        column_ = columns_ - 1;
      }
      return;
    default:
      break;
  }
  // On an 80-column grid, column 5 of row 2 is cell 2 * 80 + 5 = 165.
  cells_[row_ * columns_ + column_] = {ch, attribute};
  // Once the whole grid is marked for redraw, single cells add nothing.
  if (!changes_.whole) changes_.cells.emplace_back(column_, row_);
  // Wraps at once instead of waiting for the next character: after a write to column 79 of 80 the
  // cursor is at column 0 one row down, and in the last row the grid has already scrolled.
  if (++column_ == columns_) {
    column_ = 0;
    LineFeed();
  }
}

void TextScreen::Write(std::u16string_view text, UINT8 attribute) {
  transcript_.append(text);
  for (CHAR16 ch : text) Put(ch, attribute);
}

TextScreen::Changes TextScreen::TakeChanges() {
  Changes taken = std::move(changes_);
  // A move leaves the `whole` flag as it was, so the record must be reset explicitly.
  changes_ = {};
  return taken;
}

// `row` must be below Rows(); it is not checked.
std::string TextScreen::RowText(UINTN row) const {
  std::u16string line;
  for (UINTN column = 0; column < columns_; ++column) line.push_back(Cell(column, row).ch);
  while (!line.empty() && line.back() == u' ') line.pop_back();
  return Utf8(line);
}

std::string TextScreen::Text() const {
  std::string text;
  for (UINTN row = 0; row < rows_; ++row) text += RowText(row) + "\n";
  return text;
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // which comes out below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half has been used up and must not be read again as an unpaired surrogate.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace emulator
