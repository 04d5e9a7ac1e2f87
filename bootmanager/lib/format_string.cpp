#include "lib/format_string.h"

#include "lib/status_text.h"

namespace bootmanager {
namespace {

constexpr CHAR16 kHexDigits[] = u"0123456789ABCDEF";
constexpr CHAR8 kNullString[] = "<null string>";
constexpr UINTN kMaxWidth = 29;
constexpr UINTN kScratchSize = 32;

// The output buffer: `capacity` characters, the last of which is kept for
// the terminator.
class Output {
 public:
  Output(CHAR16* buffer, UINTN bufferSize)
      : buffer_(buffer), capacity_(buffer == nullptr ? 0 : bufferSize / 2) {}

  bool Usable() const { return capacity_ != 0; }
  bool Full() const { return length_ + 1 >= capacity_; }
  UINTN Room() const { return capacity_ - 1 - length_; }
  void Put(CHAR16 ch) {
    if (!Full()) buffer_[length_++] = ch;
  }
  // Where a nested formatter writes, and how many bytes it may use there
  // (room for its own terminator, which the next character overwrites).
  CHAR16* End() const { return buffer_ + length_; }
  UINTN BytesLeft() const { return (capacity_ - length_) * sizeof(CHAR16); }
  void Advance(UINTN characters) { length_ += characters; }
  UINTN Finish() {
    buffer_[length_] = 0;
    return length_ + 1;
  }

 private:
  CHAR16* buffer_;
  UINTN capacity_;
  UINTN length_ = 0;
};

struct Directive {
  bool noPadding = false;
  bool zeroPad = false;
  bool thousands = false;
  bool wide = false;
  UINTN width = 0;
};

// Writes a number as the formatter's rules say: digits from the least
// significant one, then padding on the left, then cut to the width.
void PutNumber(Output* out, UINT64 magnitude, bool negative, UINTN base, const Directive& directive) {
  CHAR16 scratch[kScratchSize];  // built backwards from the last character
  UINTN used = 0;
  UINTN digits = 0;
  do {
    if (directive.thousands && base == 10 && digits != 0 && digits % 3 == 0) scratch[used++] = u',';
    scratch[used++] = kHexDigits[magnitude % base];
    magnitude /= base;
    ++digits;
  } while (magnitude != 0);
  if (negative) scratch[used++] = u'-';

  const UINTN width = directive.width > kMaxWidth ? kMaxWidth : directive.width;
  if (!directive.noPadding) {
    // A negative number is never zero-padded: the zeros would sit before the minus sign.
    const CHAR16 pad = directive.zeroPad && !negative ? u'0' : u' ';
    while (used < width) scratch[used++] = pad;
  }
  // Longer than the width: only the low-order `width` characters are kept.
  if (width != 0 && used > width) used = width;
  while (used != 0) out->Put(scratch[--used]);
}

void PadTo(Output* out, UINTN written, UINTN width) {
  if (width > kMaxWidth) width = kMaxWidth;
  for (; written < width; ++written) out->Put(u' ');
}

// Writes a wide or an ASCII string, then pads it to the width; a null string
// prints as kNullString.
void PutString(Output* out, const VOID* text, bool wide, UINTN width) {
  if (text == nullptr) {
    text = kNullString;
    wide = false;
  }
  UINTN written = 0;
  for (; !out->Full(); ++written) {
    const CHAR16 ch =
        wide ? static_cast<const CHAR16*>(text)[written] : static_cast<const UINT8*>(text)[written];
    if (ch == 0) break;
    out->Put(ch);
  }
  PadTo(out, written, width);
}

// Parses flags and width after a '%'; returns the directive character's address.
const CHAR16* ParseDirective(const CHAR16* format, VA_LIST* arguments, Directive* directive) {
  bool widthStarted = false;
  for (;; ++format) {
    const CHAR16 ch = *format;
    if (ch == u'-') {
      directive->noPadding = true;
    } else if (ch == u'+' || ch == u' ') {
    } else if (ch == u',') {
      directive->thousands = true;
    } else if (ch == u'l' || ch == u'L') {
      directive->wide = true;
    } else if (ch == u'*') {
      directive->width = __builtin_va_arg(*arguments, UINT32);
      widthStarted = true;
    } else if (ch == u'0' && !widthStarted) {
      directive->zeroPad = true;
    } else if (ch >= u'0' && ch <= u'9') {
      // Any width above the maximum counts as the maximum; stop growing early.
      if (directive->width <= kMaxWidth) directive->width = directive->width * 10 + (ch - u'0');
      widthStarted = true;
    } else {
      return format;
    }
  }
}

void PutDirective(Output* out, CHAR16 kind, Directive directive, VA_LIST* arguments) {
  switch (kind) {
    case u'd': {
      const INT64 value =
          directive.wide ? __builtin_va_arg(*arguments, INT64) : __builtin_va_arg(*arguments, INT32);
      const bool negative = value < 0;
      const UINT64 magnitude = negative ? 0 - static_cast<UINT64>(value) : static_cast<UINT64>(value);
      PutNumber(out, magnitude, negative, 10, directive);
      break;
    }
    case u'X':
      directive.zeroPad = true;
      directive.width = 16;
      [[fallthrough]];
    case u'x': {
      const UINT64 value =
          directive.wide ? __builtin_va_arg(*arguments, UINT64) : __builtin_va_arg(*arguments, UINT32);
      PutNumber(out, value, false, 16, directive);
      break;
    }
    case u's':
    case u'S':
    case u'a':
      PutString(out, __builtin_va_arg(*arguments, const VOID*), kind != u'a', directive.width);
      break;
    case u'c':
      out->Put(static_cast<CHAR16>(__builtin_va_arg(*arguments, UINT32) & 0xFFFF));
      break;
    case u'g': {
      const auto* guid = __builtin_va_arg(*arguments, const EFI_GUID*);
      if (guid != nullptr) out->Advance(FormatGuid(guid, out->End(), out->BytesLeft()));
      break;
    }
    case u't': {
      const auto* time = __builtin_va_arg(*arguments, const EFI_TIME*);
      if (time == nullptr) break;
      const UINTN written = PrintToBuffer(out->End(), out->BytesLeft(), u"%02d/%02d/%04d  %02d:%02d",
                                          time->Month, time->Day, time->Year, time->Hour, time->Minute);
      out->Advance(written == 0 ? 0 : written - 1);
      break;
    }
    case u'r':
      out->Advance(FormatStatus(__builtin_va_arg(*arguments, UINT64), out->End(), out->BytesLeft()));
      break;
    default:  // '%' and any character without a meaning print themselves
      out->Put(kind);
      break;
  }
}

}  // namespace

UINTN FormatString(CHAR16* buffer, UINTN bufferSize, const CHAR16* format, VA_LIST arguments) {
  Output out(buffer, bufferSize);
  if (!out.Usable()) return 0;
  VA_LIST list;
  __builtin_va_copy(list, arguments);
  while (format != nullptr && *format != 0 && !out.Full()) {
    const CHAR16 ch = *format++;
    if (ch == u'\n') {
      if (out.Room() >= 2) out.Put(u'\r');
      out.Put(u'\n');
      continue;
    }
    if (ch != u'%') {
      out.Put(ch);
      continue;
    }
    Directive directive;
    format = ParseDirective(format, &list, &directive);
    if (*format == 0) break;
    PutDirective(&out, *format++, directive, &list);
  }
  __builtin_va_end(list);
  return out.Finish();
}

UINTN PrintToBuffer(CHAR16* buffer, UINTN bufferSize, const CHAR16* format, ...) {
  VA_LIST arguments;
  __builtin_va_start(arguments, format);
  const UINTN written = FormatString(buffer, bufferSize, format, arguments);
  __builtin_va_end(arguments);
  return written;
}

UINTN FormatGuid(const EFI_GUID* guid, CHAR16* buffer, UINTN bufferSize) {
  Output out(buffer, bufferSize);
  if (!out.Usable()) return 0;
  const auto* bytes = reinterpret_cast<const UINT8*>(guid);
  for (UINTN pair = 0; pair < sizeof(kGuidByteOfPair); ++pair) {
    if (GuidTextDashBefore(pair)) out.Put(u'-');
    const UINT8 byte = bytes[kGuidByteOfPair[pair]];
    out.Put(kHexDigits[byte >> 4]);
    out.Put(kHexDigits[byte & 0xF]);
  }
  return out.Finish() - 1;
}

UINTN FormatStatus(EFI_STATUS status, CHAR16* buffer, UINTN bufferSize) {
  const CHAR8* text = StatusText(status);
  const UINTN written = text != nullptr
                            ? PrintToBuffer(buffer, bufferSize, u"%a", text)
                            : PrintToBuffer(buffer, bufferSize, u"%X", static_cast<UINT32>(status));
  return written == 0 ? 0 : written - 1;
}

}  // namespace bootmanager
