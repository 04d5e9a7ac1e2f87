/*
 * Reads JSON text under size and nesting limits and gives typed, checked access to its values,
 * reporting problems as ScenarioFileError. ReadTextFile loads the text, ParseJsonDocument checks
 * the limits before it parses, and JsonNode then walks the result. A node holds a pointer into the
 * parsed document, not a copy, so the document must outlive its nodes and stay unchanged. Each
 * child node extends its parent's path, which Fail puts in front of the message.
 */
#include "emulator/scenario/json_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "emulator/scenario/hook_behaviours.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/runtime_services.h"

namespace emulator {
namespace {

std::string HexText(UINT64 value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
  return buffer;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The deepest nesting of arrays and objects, counted before parsing so that
// a hostile document is refused before anything is built from it.
bool NestsTooDeep(std::string_view text) {
  // Brackets inside strings must not count, and the escape flag keeps \" from ending a string
  // early.
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Depth 32 still passes; the 33rd open bracket is refused.
      if (++depth > kMaxDocumentDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<UINT64> ParseUnsignedText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  UINT64 value = 0;
  // A bare "0x" is too short for this branch and is refused below, where 'x' is no decimal digit.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    // Sixteen hex digits fill 64 bits exactly, so the loop needs no overflow check. Leading zeros
    // count towards the sixteen.
    if (text.size() > 16) return std::nullopt;
    for (char c : text) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    return value;
  }
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const UINT64 digit = c - '0';
    // Tests before multiplying, as the product could wrap. After 1844674407370955161 a final 5
    // gives UINT64_MAX and passes, while a 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

nlohmann::json ParseJsonDocument(std::string_view text, const std::string& source) {
  if (text.size() > kMaxDocumentBytes)
    throw ScenarioFileError(source + ": larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  if (NestsTooDeep(text))
    throw ScenarioFileError(source + ": nests deeper than " + std::to_string(kMaxDocumentDepth) + " levels");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // The library's message carries the line and column.
    std::string what = error.what();
    // Cuts the bracketed exception id in front. The id spells parse_error with an underscore, so
    // the search does not stop inside it.
    const size_t at = what.find("parse error");
    throw ScenarioFileError(source +
                            ": not valid JSON: " + (at == std::string::npos ? what : what.substr(at)));
  }
}

std::string ReadTextFile(const std::string& file) {
  std::error_code error;
  // The error_code overload keeps filesystem exceptions out; a directory is reported the same way
  // as a missing file.
  if (!std::filesystem::is_regular_file(file, error)) throw ScenarioFileError(file + ": no such file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ScenarioFileError(file + ": cannot be opened");
  std::string text;
  char buffer[65536];
  // The last, short read sets the fail state but still delivers bytes, hence the gcount test:
  // 70000 bytes arrive as 65536 and then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Checked per chunk, so an oversized file is given up at most one buffer past the limit.
    if (text.size() > kMaxDocumentBytes)
      throw ScenarioFileError(file + ": larger than " + std::to_string(kMaxDocumentBytes) + " bytes");
  }
  return text;
}

std::optional<EFI_GUID> ParseGuidText(std::string_view text) {
  // 8-4-4-4-12 hex digits.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  UINT8 bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    const int high = HexDigit(text[i]);
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    bytes[n++] = static_cast<UINT8>(high * 16 + low);
    ++i;
  }
  EFI_GUID guid{};
  // The text puts the most significant digit first, so these fields are assembled by value: 8B E4
  // DF 61 becomes 0x8BE4DF61 whatever the host's byte order. Data4 is a plain byte array and keeps
  // text order.
  guid.Data1 = UINT32{bytes[0]} << 24 | UINT32{bytes[1]} << 16 | UINT32{bytes[2]} << 8 | bytes[3];
  guid.Data2 = static_cast<UINT16>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<UINT16>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

void JsonNode::Fail(const std::string& what) const {
  throw ScenarioFileError(source_ + ": " + (path_.empty() ? "" : path_ + ": ") + what);
}

std::string JsonNode::Found() const {
  std::string text = value_->dump();
  // 37 characters and the dots make 40, so a large array or object cannot flood the message.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return ", found " + text;
}

void JsonNode::ExpectObject() const {
  if (!value_->is_object()) Fail("expected an object" + Found());
}

void JsonNode::ExpectObject(std::initializer_list<std::string_view> allowed) const {
  ExpectObject();
  // Stops at the first unknown member and lists the accepted names, so a misspelling can be
  // corrected from the message alone.
  for (const auto& [key, value] : value_->items()) {
    bool known = false;
    for (std::string_view name : allowed) known = known || key == name;
    if (!known) {
      std::string list;
      for (std::string_view name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
      Fail("unknown member \"" + key + "\" (expected one of: " + list + ")");
    }
  }
}

std::optional<JsonNode> JsonNode::Member(std::string_view key) const {
  ExpectObject();
  auto it = value_->find(key);
  // Only an absent key gives nothing. A member set to null comes back as a node, and the typed
  // readers then refuse it.
  if (it == value_->end()) return std::nullopt;
  return Child(*it, path_.empty() ? std::string(key) : path_ + "." + std::string(key));
}

JsonNode JsonNode::Required(std::string_view key) const {
  auto member = Member(key);
  if (!member) Fail("missing member \"" + std::string(key) + "\"");
  return *member;
}

std::vector<std::pair<std::string, JsonNode>> JsonNode::Members() const {
  ExpectObject();
  std::vector<std::pair<std::string, JsonNode>> members;
  // nlohmann::json keeps object members sorted by key, so they come out in that order and not in
  // the file's.
  for (const auto& [key, value] : value_->items()) members.emplace_back(key, Child(value, path_ + "." + key));
  return members;
}

std::vector<JsonNode> JsonNode::Elements(size_t max_count) const {
  if (!value_->is_array()) Fail("expected an array" + Found());
  // The count is checked before any node is built.
  if (value_->size() > max_count) Fail("more than " + std::to_string(max_count) + " elements");
  std::vector<JsonNode> elements;
  for (size_t i = 0; i < value_->size(); ++i)
    elements.push_back(Child((*value_)[i], path_ + "[" + std::to_string(i) + "]"));
  return elements;
}

std::string JsonNode::String(size_t max_length) const {
  // The type check must come first, since get_ref on another type throws the library's own
  // exception without the path.
  if (!value_->is_string()) Fail("expected a string" + Found());
  const auto& text = value_->get_ref<const std::string&>();
  if (text.size() > max_length) Fail("a string longer than " + std::to_string(max_length) + " bytes");
  return text;
}

std::u16string JsonNode::WideString(size_t max_length) const {
  // A UCS-2 character takes at most three UTF-8 bytes, so this bound never refuses a text that
  // fits. The exact count follows: with a limit of 10, eleven ASCII letters pass here and fail
  // below.
  auto text = Utf8ToUcs2(String(max_length * 3));
  if (!text) Fail("a string with characters beyond UCS-2");
  if (text->size() > max_length) Fail("a string longer than " + std::to_string(max_length) + " characters");
  return *text;
}

UINT64 JsonNode::Unsigned(UINT64 max) const {
  std::optional<UINT64> value;
  // Negative and fractional numbers are not stored as unsigned, so they leave the value empty and
  // fail like malformed text.
  if (value_->is_number_unsigned())
    value = value_->get<UINT64>();
  else if (value_->is_string())
    value = ParseUnsignedText(value_->get_ref<const std::string&>());
  if (!value || *value > max) Fail("expected a number up to " + HexText(max) + Found());
  return *value;
}

bool JsonNode::Bool() const {
  if (!value_->is_boolean()) Fail("expected true or false" + Found());
  return value_->get<bool>();
}

EFI_GUID JsonNode::Guid() const {
  // The bound is looser than the 36 characters of a GUID, so a slightly overlong text gets the
  // more helpful message below.
  const std::string text = String(64);
  if (text == "global") return EFI_GLOBAL_VARIABLE_GUID;
  auto guid = ParseGuidText(text);
  if (!guid) Fail("expected a GUID such as 8BE4DF61-93CA-11D2-AA0D-00E098032B8C, or \"global\"" + Found());
  return *guid;
}

std::vector<UINT8> JsonNode::HexBytes(size_t max_count) const {
  // Allows two digits and a space per byte: a limit of 3 admits 10 characters. Extra spaces use up
  // the same allowance.
  const std::string text = String(max_count * 3 + 1);
  std::vector<UINT8> bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const int high = HexDigit(text[i]);
    // A space may not split a pair: in "0 1" the low digit is missing and the read fails at
    // character 0.
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) Fail("expected pairs of hexadecimal digits at character " + std::to_string(i));
    bytes.push_back(static_cast<UINT8>(high * 16 + low));
    i += 2;
  }
  // Still needed after the length bound, because digits without spaces pack tighter: 10 characters
  // can hold 5 bytes where 3 are allowed.
  if (bytes.size() > max_count) Fail("more than " + std::to_string(max_count) + " bytes");
  return bytes;
}

EFI_STATUS JsonNode::Status() const {
  if (value_->is_string()) {
    const std::string& name = value_->get_ref<const std::string&>();
    if (name.rfind("EFI_", 0) == 0) {
      if (auto status = ParseStatusText(name)) return *status;
      // Fail throws, so an unknown name never reaches the number parser below and gets its own
      // message.
      Fail("unknown status name \"" + name + "\"");
    }
  }
  return Unsigned(UINT64_MAX);
}

}  // namespace emulator
