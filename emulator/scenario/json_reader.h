// Bounded reading of board and scenario files (outside input).
//
// A document is refused when it is larger than kMaxDocumentBytes or nests
// deeper than kMaxDocumentDepth; every read names what it expected and
// where, so that an error reads
//
//   boards/reference/board.json: pci[3].class: expected a number up to 0xFFFFFF, found "abc"
//
// Objects list the members they accept: a misspelt member is an error, not
// a setting silently left at its default.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

class ScenarioFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr size_t kMaxDocumentBytes = 4 << 20;
constexpr int kMaxDocumentDepth = 32;

// Parses `text` (named `source` in errors); throws ScenarioFileError.
nlohmann::json ParseJsonDocument(std::string_view text, const std::string& source);
// The contents of a file of at most kMaxDocumentBytes; throws ScenarioFileError.
std::string ReadTextFile(const std::string& file);

class JsonNode {
 public:
  JsonNode(const nlohmann::json& value, std::string source, std::string path)
      : value_(&value), source_(std::move(source)), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  bool IsString() const { return value_->is_string(); }
  bool IsNumber() const { return value_->is_number_unsigned(); }
  bool IsArray() const { return value_->is_array(); }
  bool IsObject() const { return value_->is_object(); }

  // An object whose members are all among `allowed`.
  void ExpectObject(std::initializer_list<std::string_view> allowed) const;
  void ExpectObject() const;  // any member names
  std::optional<JsonNode> Member(std::string_view key) const;
  JsonNode Required(std::string_view key) const;
  std::vector<std::pair<std::string, JsonNode>> Members() const;
  // The elements of an array of at most `max_count`.
  std::vector<JsonNode> Elements(size_t max_count) const;

  std::string String(size_t max_length) const;
  // A UTF-8 string that UCS-2 can hold.
  std::u16string WideString(size_t max_length) const;
  // A JSON number or a "0x..." / decimal string.
  UINT64 Unsigned(UINT64 max) const;
  bool Bool() const;
  EFI_GUID Guid() const;  // "global" or "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
  // Hexadecimal bytes, spaces allowed between them: "01 0a FF".
  std::vector<UINT8> HexBytes(size_t max_count) const;
  EFI_STATUS Status() const;  // "EFI_NOT_FOUND" or a number

  [[noreturn]] void Fail(const std::string& what) const;

 private:
  std::string Found() const;
  JsonNode Child(const nlohmann::json& value, const std::string& path) const {
    return JsonNode(value, source_, path);
  }

  const nlohmann::json* value_;
  std::string source_;
  std::string path_;
};

// Registry-format GUID text; nothing for any other form.
std::optional<EFI_GUID> ParseGuidText(std::string_view text);

}  // namespace emulator
