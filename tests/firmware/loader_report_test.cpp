// The report loader's lines as the QEMU tests read them, including what a
// real firmware's store and a stopped run put there.
#include "tests/firmware/loader_report.h"

#include <gtest/gtest.h>

namespace qemu_test {
namespace {

// The log holds two starts. The first is whole and carries the awkward values; the second has a
// variable line without data and ends inside its REWRITE line, with no line end.
TEST(LoaderReport, ReadsNamesWithBlanksOversizedDataAndALogCutShort) {
  const std::string log =
      "LOADER BEGIN\n"
      "LOADOPTIONS 6400\n"
      "DEVICE 7FFF0400\n"
      "VAR 59324945-EC44-4C0D-B1CD-9DB139DF070C Attempt 1 00000003 0102\n"
      "VAR 8BE4DF61-93CA-11D2-AA0D-00E098032B8C Big 00000007 size:00010000\n"
      "REWRITE LastBootCurrent 8000000000000002\n"
      "LOADER END\n"
      "LOADER BEGIN\n"
      "VAR 8BE4DF61-93CA-11D2-AA0D-00E098032B8C BootOrder 0000\n"  // cut: no data field
      "VAR 8BE4DF61-93CA-11D2-AA0D-00E098032B8C Timeout 00000007 0300\n"
      "REWRITE LastBootCurrent";
  const std::vector<LoaderReport> reports = ParseLoaderReports(log);
  ASSERT_EQ(reports.size(), 2u);
  const LoaderReport& first = reports[0];
  EXPECT_TRUE(first.complete);
  // The digits 6400 are bytes in memory order, not a number.
  EXPECT_EQ(first.load_options, (std::vector<uint8_t>{0x64, 0x00}));
  // Two bytes are enough, since a node matches by its beginning.
  EXPECT_TRUE(first.DeviceHasNode({0x7F, 0xFF}));
  const auto attempt = first.variables.find({"59324945-EC44-4C0D-B1CD-9DB139DF070C", "Attempt 1"});
  ASSERT_NE(attempt, first.variables.end());
  // The blank belongs to the name; 00000003 is still read as the attributes.
  EXPECT_EQ(attempt->second, (ReportedVariable{3, {0x01, 0x02}}));
  ASSERT_NE(first.Global("Big"), nullptr);
  EXPECT_TRUE(first.Global("Big")->data.empty()) << "only its size was reported";
  EXPECT_EQ(first.rewrite_status, 0x8000000000000002u);

  const LoaderReport& second = reports[1];
  EXPECT_FALSE(second.complete);
  // The cut line has three fields after VAR and is dropped, while the Timeout line after it is
  // still read.
  EXPECT_EQ(second.Global("BootOrder"), nullptr);
  ASSERT_NE(second.Global("Timeout"), nullptr);
  EXPECT_EQ(second.Global("Timeout")->data, (std::vector<uint8_t>{3, 0}));
  // REWRITE without a status counts as no result rather than as status 0.
  EXPECT_FALSE(second.rewrite_status.has_value());
}

}  // namespace
}  // namespace qemu_test
