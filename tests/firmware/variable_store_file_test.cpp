// OVMF's variable store file: what we write reads back, and a store the
// firmware left behind is read as the firmware would (deleted copies and
// copies caught in transition left out).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "firmware/tools/variable_store_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using firmware::StoredVariable;

Bytes StockVars() {
  // If the file cannot be opened the result is empty, which Written reports as a missing package.
  std::ifstream in("/usr/share/OVMF/OVMF_VARS.fd", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

const firmware::Guid kGlobal = *firmware::ParseGuid("8BE4DF61-93CA-11D2-AA0D-00E098032B8C");

// The data lengths differ on purpose of coverage: 2 bytes, an odd 5 bytes, and none at all under a
// second GUID.
std::vector<StoredVariable> Sample() {
  return {{kGlobal, u"Timeout", 7, {3, 0}},
          {kGlobal, u"BootOrder", 7, {1, 0, 2, 0, 3}},
          {*firmware::ParseGuid("4650C401-93F1-4AEB-B87D-C8204C047DEC"), u"X", 3, {}}};
}

// The result must be as long as the stock store: variables take up room inside the store and never
// lengthen the file.
Bytes Written(const std::vector<StoredVariable>& variables) {
  const Bytes stock = StockVars();
  EXPECT_FALSE(stock.empty()) << "the ovmf package is part of the test platform";
  Bytes file;
  std::string error;
  EXPECT_TRUE(firmware::WriteVariableStore(stock, variables, &file, &error)) << error;
  EXPECT_EQ(file.size(), stock.size());
  return file;
}

// Offset of the first place where the UTF-16 bytes of `name` occur, or file.size() when there is
// none. For a name stored twice this is the earlier copy.
size_t OffsetOf(const Bytes& file, const std::u16string& name) {
  const Bytes needle(reinterpret_cast<const uint8_t*>(name.data()),
                     reinterpret_cast<const uint8_t*>(name.data() + name.size()));
  return std::search(file.begin(), file.end(), needle.begin(), needle.end()) - file.begin();
}

TEST(VariableStoreFile, WrittenVariablesReadBackInOrder) {
  const std::vector<StoredVariable> variables = Sample();
  std::vector<StoredVariable> read;
  std::string error;
  ASSERT_TRUE(firmware::ReadVariableStore(Written(variables), &read, &error)) << error;
  ASSERT_EQ(read.size(), variables.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].guid, variables[i].guid);
    EXPECT_EQ(read[i].name, variables[i].name);
    EXPECT_EQ(read[i].attributes, variables[i].attributes);
    EXPECT_EQ(read[i].data, variables[i].data);
  }
}

TEST(VariableStoreFile, DeletedCopiesAreLeftOutAndATransitionCopyOnlyWithoutANewerOne) {
  // Authenticated headers are 60 bytes; the State byte is the third.
  std::vector<StoredVariable> variables = Sample();
  // A second Timeout behind the three sample variables, so OffsetOf still finds the older copy,
  // {3, 0}.
  variables.push_back({kGlobal, u"Timeout", 7, {5, 0}});
  Bytes file = Written(variables);
  // The name directly follows its header, so going back 60 bytes reaches the header's start. 0x3F
  // & 0xFE is 0x3E.
  file[OffsetOf(file, u"Timeout") - 60 + 2] = 0x3F & 0xFE;  // the first copy, in transition
  // Clearing one more bit gives 0x3C, which takes the variable out although no newer copy exists.
  file[OffsetOf(file, u"BootOrder") - 60 + 2] = 0x3F & 0xFE & 0xFD;  // deleted
  std::vector<StoredVariable> read;
  std::string error;
  ASSERT_TRUE(firmware::ReadVariableStore(file, &read, &error)) << error;
  // Of the four written, the older Timeout yields to the newer one and BootOrder is gone; the rest
  // keep their order in the file.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, u"X");
  EXPECT_EQ(read[1].name, u"Timeout");
  EXPECT_EQ(read[1].data, (Bytes{5, 0}));
}

TEST(VariableStoreFile, SizesPastTheStoreAreRefused) {
  Bytes file = Written(Sample());
  const size_t header = OffsetOf(file, u"Timeout") - 60;
  // This is the top byte of a little-endian 32-bit size, so 2 becomes 0x7F000002, far past the end
  // of the store.
  file[header + 40 + 3] = 0x7F;  // DataSize of the first variable
  std::vector<StoredVariable> read;
  std::string error;
  EXPECT_FALSE(firmware::ReadVariableStore(file, &read, &error));

  // The writer has to refuse as well: 0x20000 is 128 KiB of data for a single variable.
  std::vector<StoredVariable> too_many(1, {kGlobal, u"Big", 7, Bytes(0x20000, 1)});
  Bytes out;
  EXPECT_FALSE(firmware::WriteVariableStore(StockVars(), too_many, &out, &error));
}

}  // namespace
