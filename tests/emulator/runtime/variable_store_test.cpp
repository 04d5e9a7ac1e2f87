/*
 * Exercises the variable store both through its UEFI-style calls, which take raw pointers and
 * in-out sizes, and through the shorter Set and Find. A test usually fills a fresh store, makes
 * one call and then looks at the status and at what the store holds, because a refused write must
 * change nothing. Names are unique only together with their GUID, and volatile and non-volatile
 * variables have separate order and space. Later tests add injected faults, the write hook and the
 * counters, which depend on the exact number of calls made before them.
 */
#include "emulator/runtime/variable_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace emulator {
namespace {

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID kVendor = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const std::vector<UINT8> kValue = {1, 2, 3, 4};

// The filler differs from kValue, so a rewritten value can be told from the old one. Size tests
// use it where only the length matters.
std::vector<UINT8> Bytes(size_t size) { return std::vector<UINT8>(size, 0xA5); }

// Every name GetNextVariableName lists, walking as a driver does.
std::vector<std::u16string> Walk(VariableStore& store) {
  std::vector<std::u16string> names;
  // An empty name asks for the first variable. After that, name and guid hold the position, so
  // they must live outside the loop and stay unchanged between calls.
  CHAR16 name[64] = {0};
  EFI_GUID guid{};
  while (true) {
    // Set again on each turn, because the call overwrites it with the size of the name.
    UINTN size = sizeof name;
    EFI_STATUS status = store.GetNextVariableName(&size, name, &guid);
    if (status == EFI_NOT_FOUND) break;
    EXPECT_EQ(status, EFI_SUCCESS);
    // An unexpected status would leave the position where it is, and the loop would never end.
    if (status != EFI_SUCCESS) break;
    names.push_back(name);
  }
  return names;
}

TEST(VariableStore, WalkListsVolatileFirstThenNonVolatileInStoreOrder) {
  VariableStore store;
  ASSERT_EQ(store.Set(u"A", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"V1", kVendor, kBsRt, kValue), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"B", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"V2", kVendor, kBsRt, kValue), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"C", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  // The same name under another GUID is a separate variable, which is why "A" appears twice in the
  // walk.
  ASSERT_EQ(store.Set(u"A", EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, kValue), EFI_SUCCESS);
  // A rewrite keeps its place; a delete and recreate goes to the end.
  ASSERT_EQ(store.Set(u"A", kVendor, kNvBsRt, Bytes(9)), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"B", kVendor, kNvBsRt, {}), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"B", kVendor, kNvBsRt, kValue), EFI_SUCCESS);

  // The non-volatile order starts as A, B, C, A. Rewriting the first A leaves it there, and B
  // moves from second place to the end, giving A, C, A, B behind the two volatile ones.
  EXPECT_EQ(Walk(store), (std::vector<std::u16string>{u"V1", u"V2", u"A", u"C", u"A", u"B"}));
  EXPECT_EQ(store.Find(u"A", kVendor)->data, Bytes(9));

  // Removes V1 and V2 and must leave the order of the others alone.
  store.DropVolatile();
  EXPECT_EQ(Walk(store), (std::vector<std::u16string>{u"A", u"C", u"A", u"B"}));
}

struct AttributeCase {
  const char* what;
  UINT32 attributes;
  EFI_STATUS expected;
};

TEST(VariableStore, AttributeRulesOfNewVariables) {
  // Either authentication scheme alone is merely unsupported, but both together are invalid, so
  // that combination has to be caught first. Without access bits the call counts as a deletion,
  // and here there is nothing to delete.
  const AttributeCase kCases[] = {
      {"boot service only", EFI_VARIABLE_BOOTSERVICE_ACCESS, EFI_SUCCESS},
      {"non-volatile, boot service and runtime", kNvBsRt, EFI_SUCCESS},
      {"runtime without boot service", EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS,
       EFI_INVALID_PARAMETER},
      {"reserved bit", kNvBsRt | 0x100, EFI_INVALID_PARAMETER},
      {"hardware error record", kNvBsRt | EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_UNSUPPORTED},
      {"deprecated authenticated write", kNvBsRt | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
      {"time-based authentication", kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
       EFI_UNSUPPORTED},
      {"both authentication schemes",
       kNvBsRt | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
       EFI_INVALID_PARAMETER},
      {"no access bits: a deletion of nothing", EFI_VARIABLE_NON_VOLATILE, EFI_NOT_FOUND},
  };
  // A new store for each row, so that "Var" never exists beforehand and the rules for new
  // variables apply.
  for (const AttributeCase& c : kCases) {
    VariableStore store;
    EXPECT_EQ(store.Set(u"Var", kVendor, c.attributes, kValue), c.expected) << c.what;
    EXPECT_EQ(store.Find(u"Var", kVendor) != nullptr, c.expected == EFI_SUCCESS) << c.what;
  }
}

// A second write to a variable that exists. remains is separate from expected because deletions
// and rewrites both report success.
struct RewriteCase {
  const char* what;
  UINT32 attributes;
  std::vector<UINT8> data;
  EFI_STATUS expected;
  bool remains;
};

TEST(VariableStore, RewritesAndDeletionsOfAnExistingVariable) {
  // The variable starts with kNvBsRt and four bytes. Deletion is recognised before the attributes
  // are compared, so size 0 with other attributes still succeeds. The append bit takes that
  // meaning away from size 0, and an empty append leaves the value as it was.
  const RewriteCase kCases[] = {
      {"same attributes, new value", kNvBsRt, Bytes(2), EFI_SUCCESS, true},
      {"other attributes", kBsRt, Bytes(2), EFI_INVALID_PARAMETER, true},
      {"size 0 deletes, whatever the attributes", kBsRt, {}, EFI_SUCCESS, false},
      {"attributes 0 delete, whatever the data", 0, Bytes(2), EFI_SUCCESS, false},
      {"no access bits delete", EFI_VARIABLE_NON_VOLATILE, Bytes(2), EFI_SUCCESS, false},
      {"append extends", kNvBsRt | EFI_VARIABLE_APPEND_WRITE, Bytes(2), EFI_SUCCESS, true},
      {"append with no data changes nothing", kNvBsRt | EFI_VARIABLE_APPEND_WRITE, {}, EFI_SUCCESS, true},
      {"append with other attributes", kBsRt | EFI_VARIABLE_APPEND_WRITE, Bytes(2), EFI_INVALID_PARAMETER,
       true},
  };
  for (const RewriteCase& c : kCases) {
    VariableStore store;
    ASSERT_EQ(store.Set(u"Var", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
    EXPECT_EQ(store.Set(u"Var", kVendor, c.attributes, c.data), c.expected) << c.what;
    const Variable* v = store.Find(u"Var", kVendor);
    ASSERT_EQ(v != nullptr, c.remains) << c.what;
    // For rows that delete there is no value left to compare.
    if (v == nullptr) continue;
    // The append bit belongs to the write and is not stored, and a refused write does not alter
    // the attributes either.
    EXPECT_EQ(v->attributes, kNvBsRt) << c.what;
    // Stays 1 2 3 4 after a refusal, becomes 1 2 3 4 A5 A5 after the two-byte append and A5 A5
    // after a plain rewrite.
    std::vector<UINT8> expected = kValue;
    if (c.expected == EFI_SUCCESS && (c.attributes & EFI_VARIABLE_APPEND_WRITE))
      expected.insert(expected.end(), c.data.begin(), c.data.end());
    else if (c.expected == EFI_SUCCESS)
      expected = c.data;
    EXPECT_EQ(v->data, expected) << c.what;
  }

  VariableStore store;
  // Size 0 for a variable that is not there is a failed deletion, not the creation of an empty
  // variable.
  EXPECT_EQ(store.Set(u"Missing", kVendor, kNvBsRt, {}), EFI_NOT_FOUND);
  // An append to a missing variable creates it, again without keeping the append bit.
  EXPECT_EQ(store.Set(u"New", kVendor, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, kValue), EFI_SUCCESS);
  EXPECT_EQ(store.Find(u"New", kVendor)->attributes, kNvBsRt);
}

TEST(VariableStore, SetVariableRejectsMissingParameters) {
  VariableStore store;
  UINT8 data = 1;
  // Valid data for the calls that break something else, so each has a single reason to be refused.
  EXPECT_EQ(store.SetVariable(nullptr, &kVendor, kNvBsRt, 1, &data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.SetVariable(u"Var", nullptr, kNvBsRt, 1, &data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.SetVariable(u"Var", &kVendor, kNvBsRt, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.SetVariable(u"", &kVendor, kNvBsRt, 1, &data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.Count(), 0u);
}

TEST(VariableStore, GetVariableAnswers) {
  VariableStore store;
  ASSERT_EQ(store.Set(u"Var", kVendor, kBsRt, kValue), EFI_SUCCESS);
  // The filler shows which bytes a call has written.
  UINT8 buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  UINT32 attributes = 0;

  // Asking for the size: too small, needed size and the attributes.
  UINTN size = 0;
  // A null buffer is accepted here because the size 0 is judged first. That is how callers ask how
  // much room they need.
  EXPECT_EQ(store.GetVariable(u"Var", &kVendor, &attributes, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, kValue.size());
  EXPECT_EQ(attributes, kBsRt);
  // One byte short of the value. Nothing may be copied, not even the part that would fit.
  size = 3;
  EXPECT_EQ(store.GetVariable(u"Var", &kVendor, nullptr, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 0xEE);

  size = sizeof buffer;
  attributes = 0;
  EXPECT_EQ(store.GetVariable(u"Var", &kVendor, &attributes, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::vector<UINT8>(buffer, buffer + 4), kValue);
  // The byte after the value is still filler: only the four bytes of the value are written, though
  // the buffer holds eight.
  EXPECT_EQ(buffer[4], 0xEE);

  size = sizeof buffer;
  // Now the size would do, so the null buffer is an error instead of a question about the size.
  EXPECT_EQ(store.GetVariable(u"Var", &kVendor, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.GetVariable(nullptr, &kVendor, nullptr, &size, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.GetVariable(u"Var", nullptr, nullptr, &size, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.GetVariable(u"Var", &kVendor, nullptr, nullptr, buffer), EFI_INVALID_PARAMETER);
  // The name exists, but only under kVendor.
  EXPECT_EQ(store.GetVariable(u"Var", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, buffer), EFI_NOT_FOUND);
  // An empty name is just not found on reading, whereas SetVariable rejects it as invalid.
  EXPECT_EQ(store.GetVariable(u"", &kVendor, nullptr, &size, buffer), EFI_NOT_FOUND);
}

TEST(VariableStore, NameWalkEdgeCases) {
  VariableStore store;
  CHAR16 name[16] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  // Starting a walk on an empty store ends it at once.
  EXPECT_EQ(store.GetNextVariableName(&size, name, &guid), EFI_NOT_FOUND);

  ASSERT_EQ(store.Set(u"LongerName", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  ASSERT_EQ(store.Set(u"Next", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  EXPECT_EQ(store.GetNextVariableName(nullptr, name, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.GetNextVariableName(&size, nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.GetNextVariableName(&size, name, nullptr), EFI_INVALID_PARAMETER);

  // Too small: the needed size, and neither name nor GUID touched.
  size = 4;
  // Four bytes hold one character and a terminator. "LongerName" needs 11 characters of 2 bytes,
  // so 22 comes back in size.
  EXPECT_EQ(store.GetNextVariableName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(u"LongerName"));
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(guid, EFI_GUID{});
  // Works without setting size again, since the previous call left the needed 22 bytes in it.
  EXPECT_EQ(store.GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"LongerName");
  EXPECT_EQ(guid, kVendor);

  // A name/GUID pair that is no variable.
  size = sizeof name;
  EFI_GUID other = EFI_GLOBAL_VARIABLE_GUID;
  // name now holds "LongerName", which exists only under kVendor. A position that matches no
  // variable is refused instead of restarting the walk.
  EXPECT_EQ(store.GetNextVariableName(&size, name, &other), EFI_INVALID_PARAMETER);
  CHAR16 unknown[16] = u"Unknown";
  EXPECT_EQ(store.GetNextVariableName(&size, unknown, &guid), EFI_INVALID_PARAMETER);

  // The last variable has no successor.
  CHAR16 last[16] = u"Next";
  EXPECT_EQ(store.GetNextVariableName(&size, last, &guid), EFI_NOT_FOUND);

  // A name without terminator within the size given; the buffer is exactly
  // that size, so a read past it would be caught.
  auto unterminated = std::make_unique<CHAR16[]>(4);
  // Copies the four letters and leaves the literal's terminator behind.
  std::copy_n(u"Next", 4, unterminated.get());
  size = 4 * sizeof(CHAR16);
  EXPECT_EQ(store.GetNextVariableName(&size, unterminated.get(), &guid), EFI_INVALID_PARAMETER);
}

TEST(VariableStore, SizeLimitsAndFullStore) {
  // A variable costs its name with terminator, at 2 bytes a character, plus its data. The limits
  // are small enough to be reached exactly.
  VariableStore store({.max_variable_size = 64, .non_volatile_size = 100, .volatile_size = 40});
  // "Big" takes 8 bytes of name: 56 data bytes fit exactly, 57 do not.
  EXPECT_EQ(store.Set(u"Big", kVendor, kNvBsRt, Bytes(57)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.Set(u"Big", kVendor, kNvBsRt, Bytes(56)), EFI_SUCCESS);
  // The append would make 65 bytes. Passing the limit for a single variable is an invalid
  // parameter, while running out of total space is reported as out of resources.
  EXPECT_EQ(store.Set(u"Big", kVendor, kNvBsRt | EFI_VARIABLE_APPEND_WRITE, Bytes(1)), EFI_INVALID_PARAMETER);

  // 64 of 100 used: a 34-byte variable fits, leaving 2, and no other does.
  EXPECT_EQ(store.Set(u"Two", kVendor, kNvBsRt, Bytes(26)), EFI_SUCCESS);
  // Needs 12 bytes of name and 1 of data, 13 against the 2 left.
  EXPECT_EQ(store.Set(u"Three", kVendor, kNvBsRt, Bytes(1)), EFI_OUT_OF_RESOURCES);
  UINT64 maximum = 0, remaining = 0, largest = 0;
  EXPECT_EQ(store.QueryVariableInfo(kNvBsRt, &maximum, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(maximum, 100u);
  EXPECT_EQ(remaining, 2u);
  // The largest size is the limit for one variable and does not shrink with the space that
  // remains.
  EXPECT_EQ(largest, 64u);

  // A rewrite counts only what it adds; a deletion makes room.
  EXPECT_EQ(store.Set(u"Two", kVendor, kNvBsRt, Bytes(28)), EFI_SUCCESS);
  // With 28 data bytes "Two" takes 36 and the store is exactly full at 100. One byte more would
  // make 101, and the refused rewrite must leave the 28 bytes standing.
  EXPECT_EQ(store.Set(u"Two", kVendor, kNvBsRt, Bytes(29)), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(store.Find(u"Two", kVendor)->data.size(), 28u);
  // Frees 64 bytes, so the 13 for "Three" that were refused before now fit.
  EXPECT_EQ(store.Set(u"Big", kVendor, 0, {}), EFI_SUCCESS);
  EXPECT_EQ(store.Set(u"Three", kVendor, kNvBsRt, Bytes(1)), EFI_SUCCESS);

  // The volatile space is counted apart.
  EXPECT_EQ(store.Set(u"Vol", kVendor, kBsRt, Bytes(32)), EFI_SUCCESS);
  // "Vol" has used all 40 bytes with 8 of name and 32 of data, while the non-volatile side still
  // has room.
  EXPECT_EQ(store.Set(u"Vol2", kVendor, kBsRt, Bytes(1)), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(store.QueryVariableInfo(kBsRt, &maximum, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(maximum, 40u);
  EXPECT_EQ(remaining, 0u);

  // A query needs boot service access in its attributes, and an unsupported kind is told apart
  // from an invalid combination, as in a write.
  EXPECT_EQ(store.QueryVariableInfo(0, &maximum, &remaining, &largest), EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.QueryVariableInfo(EFI_VARIABLE_RUNTIME_ACCESS, &maximum, &remaining, &largest),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(store.QueryVariableInfo(kNvBsRt | EFI_VARIABLE_HARDWARE_ERROR_RECORD, &maximum, &remaining, &largest),
            EFI_UNSUPPORTED);
  EXPECT_EQ(store.QueryVariableInfo(kNvBsRt, nullptr, &remaining, &largest), EFI_INVALID_PARAMETER);
}

TEST(VariableStore, NameScanStopsAtTheLongestPossibleName) {
  // Sixteen bytes are eight characters, which bounds how far a name may be scanned.
  VariableStore store({.max_variable_size = 16, .non_volatile_size = 100, .volatile_size = 100});
  // Nine characters without terminator: one more than a name can have. The
  // buffer ends there, so a scan past it would be caught.
  auto name = std::make_unique<CHAR16[]>(9);
  std::fill_n(name.get(), 9, u'x');
  UINT8 data = 1;
  UINTN size = 1;
  EXPECT_EQ(store.SetVariable(name.get(), &kVendor, kNvBsRt, 1, &data), EFI_INVALID_PARAMETER);
  // Reading does not call the name invalid: no stored variable can have one that long, so it is
  // simply not found.
  EXPECT_EQ(store.GetVariable(name.get(), &kVendor, nullptr, &size, &data), EFI_NOT_FOUND);
}

TEST(VariableStore, WriteFaultInjection) {
  VariableStore store;
  ASSERT_EQ(store.Set(u"Keep", kVendor, kNvBsRt, kValue), EFI_SUCCESS);

  // Counts from this call on, so the earlier write of "Keep" is not included. It strikes once:
  // "Second" fails and "Third" goes through again.
  store.FailNthWrite(2);
  EXPECT_EQ(store.Set(u"First", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  EXPECT_EQ(store.Set(u"Second", kVendor, kNvBsRt, kValue), EFI_DEVICE_ERROR);
  EXPECT_EQ(store.Set(u"Third", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  EXPECT_EQ(store.Find(u"Second", kVendor), nullptr);

  // Unlike the fault before, this one stays on from the second write until it is cleared.
  store.ReportFullFromNthWrite(2);
  EXPECT_EQ(store.Set(u"Fourth", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  EXPECT_EQ(store.Set(u"Fifth", kVendor, kNvBsRt, kValue), EFI_OUT_OF_RESOURCES);
  // Refused although one byte instead of four would need less room, so the fault does not look at
  // sizes.
  EXPECT_EQ(store.Set(u"Keep", kVendor, kNvBsRt, Bytes(1)), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(store.Set(u"Keep", kVendor, kNvBsRt, {}), EFI_SUCCESS);  // deleting still works
  UINT64 maximum = 0, remaining = 0, largest = 0;
  EXPECT_EQ(store.QueryVariableInfo(kNvBsRt, &maximum, &remaining, &largest), EFI_SUCCESS);
  // The query agrees with the reported state and not with the space really used.
  EXPECT_EQ(remaining, 0u);

  store.ClearFaults();
  // The very write that was refused above, now accepted.
  EXPECT_EQ(store.Set(u"Fifth", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
}

TEST(VariableStore, WriteLogAndCounters) {
  VariableStore store;
  std::vector<VariableWrite> log;
  // The hook also sees writes that fail, each with its final status.
  store.SetWriteHook([&](const VariableWrite& w) { log.push_back(w); });
  EXPECT_EQ(store.Set(u"Var", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  EXPECT_EQ(store.Set(u"Var", kVendor, kBsRt, kValue), EFI_INVALID_PARAMETER);
  UINT8 data = 0;
  EXPECT_EQ(store.SetVariable(nullptr, &kVendor, kNvBsRt, 1, &data), EFI_INVALID_PARAMETER);

  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].name, u"Var");
  EXPECT_EQ(log[0].guid, kVendor);
  EXPECT_EQ(log[0].attributes, kNvBsRt);
  EXPECT_EQ(log[0].data_size, 4u);
  EXPECT_EQ(log[0].status, EFI_SUCCESS);
  EXPECT_EQ(log[1].status, EFI_INVALID_PARAMETER);
  // A null name is logged as an empty one, so the record can still be made.
  EXPECT_EQ(log[2].name, u"");

  // A copy is a snapshot: its writes are not the original's.
  VariableStore snapshot = store;
  EXPECT_EQ(snapshot.Set(u"Other", kVendor, kNvBsRt, kValue), EFI_SUCCESS);
  // The hook stays with the original, or this log would have grown to four.
  EXPECT_EQ(log.size(), 3u);

  // Size 0 makes the read fail as too small, yet it counts as a read below.
  UINTN size = 0;
  store.GetVariable(u"Var", &kVendor, nullptr, &size, nullptr);
  Walk(store);
  // Three writes include the two refused ones, and the snapshot's write is not among them. The
  // walk over one variable takes two calls, one that finds it and one that reports the end.
  EXPECT_EQ(store.Counters().writes, 3u);
  EXPECT_EQ(store.Counters().reads, 1u);
  EXPECT_EQ(store.Counters().name_walks, 2u);
}

}  // namespace
}  // namespace emulator
