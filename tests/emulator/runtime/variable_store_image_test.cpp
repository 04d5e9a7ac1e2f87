/*
 * Turns a variable store into a byte image and back, and into readable text. SampleStore supplies
 * the contents for both. Deserialize returns an empty optional for an image it refuses, and the
 * refusals are provoked by changing a good image byte by byte, so those tests depend on the exact
 * record layout. The dump tests compare fragments of the text, which makes spacing and line breaks
 * part of what is fixed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/runtime/variable_dump.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {
namespace {

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID kVendor = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Holds two non-volatile variables and a volatile one. BootCurrent is set second but comes first
// in the image, as volatile variables lead. The checks are EXPECT because ASSERT cannot be used in
// a function that returns a value.
VariableStore SampleStore() {
  VariableStore store({.max_variable_size = 0x2000, .non_volatile_size = 0x3000, .volatile_size = 0x1000});
  EXPECT_EQ(store.Set(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, std::vector<UINT8>{1, 0, 0, 0}),
            EFI_SUCCESS);
  EXPECT_EQ(store.Set(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID, kBsRt, std::vector<UINT8>{1, 0}), EFI_SUCCESS);
  EXPECT_EQ(store.Set(u"Setup", kVendor, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                      std::vector<UINT8>(40, 0x41)),
            EFI_SUCCESS);
  return store;
}

TEST(VariableStoreImage, RoundTripKeepsVariablesOrderAndLimits) {
  VariableStore store = SampleStore();
  std::optional<VariableStore> copy = VariableStore::Deserialize(store.Serialize());
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->Limits().max_variable_size, 0x2000u);
  EXPECT_EQ(copy->Limits().non_volatile_size, 0x3000u);
  EXPECT_EQ(copy->Limits().volatile_size, 0x1000u);
  std::vector<const Variable*> before = store.List(), after = copy->List();
  // Must stop the test on a mismatch, since the loop indexes both lists by the length of the
  // first.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i]->name, before[i]->name);
    EXPECT_EQ(after[i]->guid, before[i]->guid);
    EXPECT_EQ(after[i]->attributes, before[i]->attributes);
    EXPECT_EQ(after[i]->data, before[i]->data);
  }
  // Comparing the bytes also covers whatever the field checks above leave out.
  EXPECT_EQ(copy->Serialize(), store.Serialize());
}

TEST(VariableStoreImage, RejectsImagesNoStoreCouldHave) {
  const std::vector<UINT8> good = SampleStore().Serialize();
  // Tries every shorter length, zero included. Even a cut between two records fails, because the
  // count still promises three.
  for (size_t length = 0; length < good.size(); ++length)
    EXPECT_FALSE(VariableStore::Deserialize({good.data(), length}).has_value()) << "cut at " << length;

  // Offsets in the image: magic 0-7, limits 8-31, count 32-35, then the
  // first record (BootCurrent, the volatile one): attributes 36-39, GUID
  // 40-55, name length 56-59, data size 60-63, name from 64, 52 bytes in
  // all; BootOrder's record takes 50 more, so Setup's starts at 138.
  struct Case {
    const char* what;
    size_t offset;
    UINT8 value;
  };
  // Numbers are little-endian, so offset 59 is the top byte of the name length and 0x80 there
  // makes it enormous, while 60 turns the data size 2 into 0. BootCurrent's 52 bytes are 28 of
  // fixed fields, 22 of name without terminator and 2 of data.
  const Case kCases[] = {
      {"other magic", 0, 'X'},
      {"one variable more than given", 32, 4},
      {"runtime without boot service access", 36, EFI_VARIABLE_RUNTIME_ACCESS},
      {"an attribute the store never keeps", 37, 0x01},
      {"a volatile variable after a non-volatile one", 138, EFI_VARIABLE_BOOTSERVICE_ACCESS},
      {"name length beyond the image", 59, 0x80},
      {"no data", 60, 0},
      {"NUL inside the name", 64, 0},
  };
  for (const Case& c : kCases) {
    // A fresh copy for each row keeps one change from hiding another.
    std::vector<UINT8> bad = good;
    bad[c.offset] = c.value;
    EXPECT_FALSE(VariableStore::Deserialize(bad).has_value()) << c.what;
  }
  std::vector<UINT8> trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(VariableStore::Deserialize(trailing).has_value());

  // The same variable twice.
  VariableStore one;
  ASSERT_EQ(one.Set(u"A", kVendor, kNvBsRt, std::vector<UINT8>{1}), EFI_SUCCESS);
  std::vector<UINT8> image = one.Serialize();
  // The only record starts at 36, after the header. Appending it again and raising the count to 2
  // keeps count and length consistent, so the duplicate is the one reason left to refuse.
  std::vector<UINT8> record(image.begin() + 36, image.end());
  image[32] = 2;
  image.insert(image.end(), record.begin(), record.end());
  EXPECT_FALSE(VariableStore::Deserialize(image).has_value());
}

TEST(VariableDump, ShowsEachVariableWithItsValueAndDecoding) {
  VariableStore store = SampleStore();
  ASSERT_EQ(store.Set(u"Caf\u00e9", kVendor, kBsRt, std::vector<UINT8>{'h', 'i', 0}), EFI_SUCCESS);
  // The callback's text is split at line breaks and each line is indented. It returns an empty
  // string for variables it has no decoding for.
  std::string dump = DumpVariableStore(store, [](const Variable& v) {
    return v.name == u"BootOrder" ? std::string("order: Boot0001\nend") : std::string();
  });
  EXPECT_NE(dump.find("BootCurrent  8BE4DF61-93CA-11D2-AA0D-00E098032B8C  BS+RT  2 bytes\n"
                      "  0000  01 00"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("BootOrder  8BE4DF61-93CA-11D2-AA0D-00E098032B8C  NV+BS+RT  4 bytes\n"), std::string::npos);
  EXPECT_NE(dump.find("    order: Boot0001\n    end\n"), std::string::npos);
  // Forty bytes take rows of 16, 16 and 8; only the first is compared.
  EXPECT_NE(dump.find("Setup  12345678-9ABC-DEF0-0102-030405060708  NV+BS  40 bytes\n"
                      "  0000  41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41  |AAAAAAAAAAAAAAAA|\n"),
            std::string::npos);
  EXPECT_NE(dump.find("Caf\\u00E9  "), std::string::npos);
  // The closing NUL is not printable and shows as a dot in the text column.
  EXPECT_NE(dump.find("|hi.|"), std::string::npos);

  EXPECT_EQ(AttributeText(0), "-");
  // Bits without a name are kept as a hexadecimal rest, so none is lost from the text.
  EXPECT_EQ(AttributeText(kBsRt | EFI_VARIABLE_APPEND_WRITE | 0x100), "BS+RT+AP+0x100");
  EXPECT_EQ(WriteText({u"Timeout", EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, 2, EFI_OUT_OF_RESOURCES}),
            "SetVariable Timeout 8BE4DF61-93CA-11D2-AA0D-00E098032B8C NV+BS+RT 2 bytes: EFI_OUT_OF_RESOURCES");
}

}  // namespace
}  // namespace emulator
