// Lists of GUIDs as ovmf-patch takes them after a driver's '@'.
#include <gtest/gtest.h>

#include "firmware/tools/guid.h"

namespace {

// A refused list and a count of 0 are compared as the same result, which lets one table hold good
// and bad texts.
TEST(GuidList, CommaSeparatedGuidsOrNothing) {
  const std::string a = "1E5668E2-8481-11D4-BCF1-0080C73C8881";
  const std::string b = "6441F818-6362-4E44-B570-7DBA31DD2453";
  struct Case {
    const char* what;
    std::string text;
    size_t count;  // 0: refused
  };
  // In the last three cases the first GUID is well formed, yet the whole text has to be refused.
  const Case kCases[] = {
      {"one GUID", a, 1},
      {"two GUIDs", a + "," + b, 2},
      {"empty text", "", 0},
      {"trailing comma", a + ",", 0},
      {"an entry that is no GUID", a + ",FILE.efi", 0},
      {"a space after the comma", a + ", " + b, 0},
  };
  for (const Case& c : kCases) {
    const auto list = firmware::ParseGuidList(c.text);
    EXPECT_EQ(list ? list->size() : 0, c.count) << c.what;
  }
  // Checks order as well as count.
  EXPECT_EQ(firmware::FormatGuid((*firmware::ParseGuidList(a + "," + b))[1]), b);
}

}  // namespace
