/*
 * Checks the count ConsolePrint returns against the text that reaches the console.
 */
#include "lib/console_print.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

TEST(ConsolePrint, WritesTheFormattedTextToTheConsole) {
  test_support::TestPlatform platform;
  // The line feed becomes two characters and the terminator is counted: 14 + 2 + 1 = 17.
  EXPECT_EQ(ConsolePrint(u"Boot%04x %s\n", 3, u"ready"), 17u);
  EXPECT_EQ(platform.ConsoleText(), u"Boot0003 ready\r\n");
}

TEST(ConsolePrint, CutsAt319Characters) {
  test_support::TestPlatform platform;
  const std::u16string longText(400, u'x');
  // 319 characters are kept, and the terminator makes 320.
  EXPECT_EQ(ConsolePrint(u"%s", longText.c_str()), 320u);
  EXPECT_EQ(platform.ConsoleText(), std::u16string(319, u'x'));
}

TEST(ConsolePrint, FormatsWithoutAConsole) {
  test_support::TestPlatform platform;
  platform.RemoveConsoleOutput();
  // Two digits and the terminator are counted although nothing is shown.
  EXPECT_EQ(ConsolePrint(u"%d", 12), 3u);
  EXPECT_EQ(platform.ConsoleText(), u"");
}

}  // namespace
}  // namespace bootmanager
