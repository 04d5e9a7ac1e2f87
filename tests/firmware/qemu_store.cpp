/*
 * Produces the vars.fd that a QEMU run boots from, either a plain copy of the stock store or one
 * with variables added, and encodes the bytes of the boot options that go into it. The encoders
 * nest: U32 is two U16 halves, and Node and LoadOption join their pieces with Cat. Both store
 * functions use the same file name, so a later call on the same folder replaces the earlier store.
 */
#include "tests/firmware/qemu_store.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/firmware/loader_report.h"

namespace qemu_test {
namespace {

const firmware::Guid kGlobal = *firmware::ParseGuid("8BE4DF61-93CA-11D2-AA0D-00E098032B8C");

}  // namespace

std::string CopyStockStore(const std::string& folder) {
  const std::string path = folder + "/vars.fd";
  std::filesystem::copy_file(QEMU_STOCK_VARS, path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

std::string WriteStore(const std::string& folder, const std::vector<firmware::StoredVariable>& variables) {
  std::ifstream in(QEMU_STOCK_VARS, std::ios::binary);
  const Bytes stock(std::istreambuf_iterator<char>(in), {});
  Bytes file;
  std::string error;
  EXPECT_TRUE(firmware::WriteVariableStore(stock, variables, &file, &error)) << error;
  const std::string path = folder + "/vars.fd";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  return path;
}

firmware::StoredVariable Global(const std::string& name, const Bytes& data) {
  // Widens each char to one UTF-16 unit without decoding, so `name` has to be ASCII.
  return {kGlobal, std::u16string(name.begin(), name.end()), 7, data};
}

Bytes U16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// Low half first: 0x00010007 becomes 07 00 01 00.
Bytes U32(uint32_t value) { return Cat({U16(static_cast<uint16_t>(value)), U16(static_cast<uint16_t>(value >> 16))}); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Node(uint8_t type, uint8_t subtype, const Bytes& body) {
  // The length field counts the 4 header bytes too: a 6-byte body gives 10, stored as 0A 00.
  return Cat({{type, subtype}, U16(static_cast<uint16_t>(body.size() + 4)), body});
}

Bytes End() { return {0x7F, 0xFF, 0x04, 0x00}; }

Bytes LoadOption(uint32_t attributes, const std::string& description, const Bytes& path, const std::string& data) {
  return Cat({U32(attributes), U16(static_cast<uint16_t>(path.size())), Ucs2(description, true), path,
              Ucs2(data, false)});
}

}  // namespace qemu_test
