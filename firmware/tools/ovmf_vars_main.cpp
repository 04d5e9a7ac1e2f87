// ovmf-vars: reads and writes OVMF variable store files.
//
//   ovmf-vars list VARS.fd
//       one line per live variable: GUID NAME ATTRIBUTES HEX-DATA
//   ovmf-vars write TEMPLATE.fd OUT.fd [GUID:NAME:ATTRIBUTES:HEX-DATA ...]
//       the template's store emptied, then holding the given variables
//
// Attributes are hexadecimal; names are ASCII.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/tools/variable_store_file.h"

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "ovmf-vars: %s\n", message.c_str());
  return 1;
}

// Two digits make a byte, so "0100" gives 01 00. Empty text is valid and gives no bytes, which
// allows a variable without data.
bool ParseHex(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string pair = text.substr(i, 2);
    // stoul alone would accept a leading blank or sign, such as "+5", and so needs this check
    // first.
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    bytes->push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return true;
}

// GUID:NAME:ATTRIBUTES:HEX; the GUID has no colon and the name none either.
bool ParseVariable(const std::string& text, firmware::StoredVariable* v) {
  // Each search starts after the previous colon and passes npos on, so testing c covers all three.
  // With GUID:Boot0001:7:0100 the name is Boot0001, the attributes are 7 and the data is 01 00.
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  const size_t c = b == std::string::npos ? b : text.find(':', b + 1);
  if (c == std::string::npos) return false;
  const auto guid = firmware::ParseGuid(text.substr(0, a));
  const std::string name = text.substr(a + 1, b - a - 1);
  const std::string attributes = text.substr(b + 1, c - b - 1);
  if (!guid || name.empty() || attributes.empty() ||
      attributes.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  v->guid = *guid;
  v->name.assign(name.begin(), name.end());
  v->attributes = static_cast<uint32_t>(std::stoul(attributes, nullptr, 16));
  // Everything after the third colon is data, so a further colon fails as a non-hex character. By
  // then the other fields of *v are already set; the caller drops v on failure.
  return ParseHex(text.substr(c + 1), &v->data);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<uint8_t> file;
  std::string error;
  if (args.size() == 2 && args[0] == "list") {
    std::vector<firmware::StoredVariable> variables;
    if (!ReadFile(args[1], &file)) return Fail("cannot read " + args[1]);
    if (!firmware::ReadVariableStore(file, &variables, &error)) return Fail(error);
    for (const firmware::StoredVariable& v : variables) {
      std::string name;
      // Characters outside printable ASCII become '?', which keeps control characters out of the
      // line; such a name cannot be copied back into a write command.
      for (char16_t ch : v.name) name.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?');
      std::printf("%s %s %08X ", firmware::FormatGuid(v.guid).c_str(), name.c_str(), v.attributes);
      for (uint8_t byte : v.data) std::printf("%02X", byte);
      std::printf("\n");
    }
    return 0;
  }
  if (args.size() >= 3 && args[0] == "write") {
    std::vector<firmware::StoredVariable> variables;
    // args[1] is the template and args[2] the output; variables start at 3. With none given, the
    // result is an emptied store. All are parsed before any file is touched.
    for (size_t i = 3; i < args.size(); ++i) {
      firmware::StoredVariable v;
      if (!ParseVariable(args[i], &v)) return Fail("expected GUID:NAME:ATTRIBUTES:HEX, got " + args[i]);
      variables.push_back(std::move(v));
    }
    std::vector<uint8_t> out;
    if (!ReadFile(args[1], &file)) return Fail("cannot read " + args[1]);
    if (!firmware::WriteVariableStore(file, variables, &out, &error)) return Fail(error);
    // The template is fully in memory by now, so opening the output, which truncates it, does no
    // harm even when both are the same file.
    std::ofstream stream(args[2], std::ios::binary);
    stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return stream ? 0 : Fail("cannot write " + args[2]);
  }
  return Fail("usage: ovmf-vars list VARS.fd | ovmf-vars write TEMPLATE.fd OUT.fd [GUID:NAME:ATTR:HEX ...]");
}
