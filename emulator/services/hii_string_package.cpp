/*
 * Turns the bytes of one string package into a HiiStringPackage and back. ParseStringPackage
 * checks the header against the span, cuts the span to the package's own length, takes out the
 * language fields and hands the block area to ParseBlocks. That function numbers strings by
 * counting from 1, because a block does not carry the id of the string it defines. One failed read
 * rejects the whole package. SerializeStringPackage writes a plainer form, so a parsed package
 * keeps its ids and texts on export but not necessarily its bytes.
 */
#include "emulator/services/hii_string_package.h"

namespace emulator {
namespace {

// Reads little-endian values and zero-terminated texts inside one span.
class Reader {
 public:
  // Skip subtracts at_ from the size, so a reader that skips must start inside the span. The block
  // reader does, since string_info is checked to be below the package length.
  explicit Reader(std::span<const UINT8> bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
  bool U8(UINT8* out) {
    if (at_ + 1 > bytes_.size()) return false;
    *out = bytes_[at_++];
    return true;
  }
  bool U16(UINT16* out) {
    if (at_ + 2 > bytes_.size()) return false;
    *out = static_cast<UINT16>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  // Low half first: the bytes 34 12 78 56 give 0x56781234.
  bool U32(UINT32* out) {
    UINT16 low = 0, high = 0;
    if (!U16(&low) || !U16(&high)) return false;
    *out = low | (static_cast<UINT32>(high) << 16);
    return true;
  }
  // The terminator is consumed but not stored, which leaves the reader on the next block. A text
  // that meets the end of the span before a zero fails.
  bool Ucs2(std::u16string* out) {
    out->clear();
    for (UINT16 c = 0;;) {
      if (!U16(&c)) return false;
      if (c == 0) return true;
      out->push_back(static_cast<char16_t>(c));
    }
  }
  // SCSU texts in the ASCII range, which is all this platform meets, read as is.
  bool Scsu(std::u16string* out) {
    out->clear();
    for (UINT8 c = 0;;) {
      if (!U8(&c)) return false;
      if (c == 0) return true;
      out->push_back(static_cast<char16_t>(c));
    }
  }
  bool Skip(size_t count) {
    // Subtracting from the size cannot overflow, while at_ + count could for a large extension
    // length.
    if (count > bytes_.size() - at_) return false;
    at_ += count;
    return true;
  }
  size_t At() const { return at_; }

 private:
  std::span<const UINT8> bytes_;
  size_t at_;
};

// A false return can leave the package partly filled; ParseStringPackage then drops it.
bool ParseBlocks(Reader& reader, HiiStringPackage& package) {
  // Wider than EFI_STRING_ID so that it can stand at 0x10000 once id 0xFFFF is taken. A 16-bit
  // counter would wrap and overwrite the low ids.
  UINT32 next_id = 1;
  auto define = [&](const std::u16string& text) {
    if (next_id > 0xFFFF) return false;
    package.strings[static_cast<EFI_STRING_ID>(next_id)] = text;
    package.last_id = static_cast<EFI_STRING_ID>(next_id++);
    return true;
  };
  // Reserves ids without a text: with next_id at 4, a skip of 3 moves it to 7 and last_id to 6. A
  // skip of 0 changes nothing.
  auto skip = [&](UINT32 count) {
    next_id += count;
    if (next_id - 1 > 0xFFFF) return false;
    package.last_id = static_cast<EFI_STRING_ID>(next_id - 1);
    return true;
  };
  for (;;) {
    // Extension lengths count from the type byte, so its position is needed later.
    const size_t block_start = reader.At();
    UINT8 type = 0;
    if (!reader.U8(&type)) return false;  // no end block
    std::u16string text;
    UINT8 font = 0, count8 = 0;
    UINT16 count = 0, id = 0;
    switch (type) {
      case EFI_HII_SIBT_END:
        return true;
      case EFI_HII_SIBT_STRING_SCSU_FONT:
        // The font id is read only to get past it; the text is then handled as in the block
        // without a font.
        if (!reader.U8(&font)) return false;
        [[fallthrough]];
      case EFI_HII_SIBT_STRING_SCSU:
        if (!reader.Scsu(&text) || !define(text)) return false;
        break;
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
        if (!reader.U8(&font)) return false;
        [[fallthrough]];
      case EFI_HII_SIBT_STRINGS_SCSU:
        if (!reader.U16(&count)) return false;
        for (UINT16 i = 0; i < count; ++i)
          if (!reader.Scsu(&text) || !define(text)) return false;
        break;
      case EFI_HII_SIBT_STRING_UCS2_FONT:
        if (!reader.U8(&font)) return false;
        [[fallthrough]];
      case EFI_HII_SIBT_STRING_UCS2:
        if (!reader.Ucs2(&text) || !define(text)) return false;
        break;
      case EFI_HII_SIBT_STRINGS_UCS2_FONT:
        if (!reader.U8(&font)) return false;
        [[fallthrough]];
      case EFI_HII_SIBT_STRINGS_UCS2:
        if (!reader.U16(&count)) return false;
        for (UINT16 i = 0; i < count; ++i)
          if (!reader.Ucs2(&text) || !define(text)) return false;
        break;
      case EFI_HII_SIBT_DUPLICATE: {
        if (!reader.U16(&id)) return false;
        // The copy gets the next id. An original that has no text so far, be it skipped or still
        // to come, gives an empty text instead of a failure, so the ids after it keep their
        // numbers.
        auto original = package.strings.find(id);
        if (!define(original != package.strings.end() ? original->second : std::u16string())) return false;
        break;
      }
      case EFI_HII_SIBT_SKIP1:
        if (!reader.U8(&count8) || !skip(count8)) return false;
        break;
      case EFI_HII_SIBT_SKIP2:
        if (!reader.U16(&count) || !skip(count)) return false;
        break;
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        // Fonts and other extensions: passed over by their own length.
        UINT8 type2 = 0, length8 = 0;
        UINT16 length16 = 0;
        UINT32 length = 0;
        if (!reader.U8(&type2)) return false;
        if (type == EFI_HII_SIBT_EXT1) {
          if (!reader.U8(&length8)) return false;
          length = length8;
        } else if (type == EFI_HII_SIBT_EXT2) {
          if (!reader.U16(&length16)) return false;
          length = length16;
        } else if (!reader.U32(&length)) {
          return false;
        }
        // The bytes read so far: 3 for EXT1, 4 for EXT2, 6 for EXT4. The stored length includes
        // them, so an EXT2 block of length 10 leaves 6 to skip. A length below the header would
        // make the subtraction wrap.
        const size_t header = reader.At() - block_start;
        if (length < header || !reader.Skip(length - header)) return false;
        break;
      }
      // Without a known length the start of the next block cannot be found, so the walk has to
      // stop.
      default:
        return false;
    }
  }
}

void Put16(std::vector<UINT8>& out, UINT16 value) {
  out.push_back(static_cast<UINT8>(value));
  out.push_back(static_cast<UINT8>(value >> 8));
}

void Put32(std::vector<UINT8>& out, UINT32 value) {
  Put16(out, static_cast<UINT16>(value));
  Put16(out, static_cast<UINT16>(value >> 16));
}

}  // namespace

std::optional<HiiStringPackage> ParseStringPackage(std::span<const UINT8> bytes) {
  constexpr size_t kLanguageOffset = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
  if (bytes.size() < kLanguageOffset + 1 || HiiPackageType(bytes.data()) != EFI_HII_PACKAGE_STRINGS) return std::nullopt;
  const size_t length = HiiPackageLength(bytes.data());
  if (length > bytes.size()) return std::nullopt;
  // From here on, bytes after the package's own length are out of reach, and blocks cannot run
  // into what follows it.
  bytes = bytes.first(length);
  Reader header(bytes, 4);
  UINT32 header_size = 0, string_info = 0;
  if (!header.U32(&header_size) || !header.U32(&string_info)) return std::nullopt;
  // These bounds also cover the fixed reads of bytes 12 to 45 below, since length must exceed
  // kLanguageOffset to pass. The blocks may start right at the header's end but not at the
  // package's end, as at least an end block is needed.
  if (header_size > length || header_size <= kLanguageOffset || string_info < header_size || string_info >= length)
    return std::nullopt;

  HiiStringPackage package;
  package.language_window.assign(bytes.begin() + 12, bytes.begin() + 44);
  package.language_name = static_cast<EFI_STRING_ID>(bytes[44] | (bytes[45] << 8));
  // The language tag must end inside the header.
  size_t end = kLanguageOffset;
  while (end < header_size && bytes[end] != 0) ++end;
  if (end == header_size) return std::nullopt;
  package.language.assign(reinterpret_cast<const char*>(bytes.data() + kLanguageOffset), end - kLanguageOffset);

  Reader blocks(bytes, string_info);
  if (!ParseBlocks(blocks, package)) return std::nullopt;
  return package;
}

std::vector<UINT8> SerializeStringPackage(const HiiStringPackage& package) {
  std::vector<UINT8> out(4);  // header, filled in at the end
  const UINT32 header_size = static_cast<UINT32>(offsetof(EFI_HII_STRING_PACKAGE_HDR, Language) +
                                                 package.language.size() + 1);
  // Header size and string offset are equal because the blocks follow the tag's terminator
  // directly. For "en-US" both are 46 + 5 + 1 = 52.
  Put32(out, header_size);
  Put32(out, header_size);
  std::vector<UINT8> window = package.language_window;
  // Exactly 32 bytes must go out, or the fields behind the window would shift; an empty window
  // becomes zeros.
  window.resize(32);
  out.insert(out.end(), window.begin(), window.end());
  Put16(out, package.language_name);
  out.insert(out.end(), package.language.begin(), package.language.end());
  out.push_back(0);

  UINT32 pending_skip = 0;
  auto flush_skip = [&] {
    while (pending_skip != 0) {
      const UINT16 count = static_cast<UINT16>(pending_skip > 0xFFFF ? 0xFFFF : pending_skip);
      out.push_back(EFI_HII_SIBT_SKIP2);
      Put16(out, count);
      pending_skip -= count;
    }
  };
  // The 32-bit id lets the loop end when last_id is 0xFFFF. With last_id 5 and texts at 1 and 4,
  // the output is a text, a skip of 2, a text, a skip of 1 and the end block.
  for (UINT32 id = 1; id <= package.last_id; ++id) {
    auto text = package.strings.find(static_cast<EFI_STRING_ID>(id));
    if (text == package.strings.end()) {
      ++pending_skip;
      continue;
    }
    flush_skip();
    out.push_back(EFI_HII_SIBT_STRING_UCS2);
    for (char16_t c : text->second) Put16(out, static_cast<UINT16>(c));
    Put16(out, 0);
  }
  // Reserved ids after the last text need their block too, or parsing the export would give a
  // smaller last_id.
  flush_skip();
  out.push_back(EFI_HII_SIBT_END);
  // The total length is known only now, so the four bytes set aside at the start are filled last.
  SetHiiPackageHeader(out.data(), static_cast<UINT32>(out.size()), EFI_HII_PACKAGE_STRINGS);
  return out;
}

}  // namespace emulator
