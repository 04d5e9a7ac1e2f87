// The published SMBIOS of a reference boot, read by Debian's dmidecode from
// the dump file the emulator writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platformdata/platform_data_boot.h"

namespace platformdata_test {
namespace {

// Result of one dmidecode run. `status` is the raw value from pclose, so 0 means the shell and
// dmidecode both ended cleanly. A command the shell can't find ends with exit code 127, which is
// held here as 127 << 8 = 32512. The initial -1 stays when the pipe could not be opened, so that
// case can't pass for a success.
struct Output {
  std::string out;
  std::string err;
  int status = -1;
};

Output Dmidecode(const std::string& dump) {
  // Standard error goes to a file beside the dump, not into the pipe. The two texts stay apart for
  // the checks, and removing the dump's directory removes this file too. The path enters the shell
  // command unquoted, so `dump` must hold no spaces or shell characters.
  const std::string err_path = dump + ".stderr";
  const std::string command = "dmidecode --from-dump " + dump + " 2>" + err_path;
  Output result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk;
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.out.append(chunk.data(), n);
  // pclose waits for the command to end, so the error file is complete before it is opened below.
  result.status = pclose(pipe);
  std::ifstream err(err_path);
  std::stringstream text;
  text << err.rdbuf();
  result.err = text.str();
  return result;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Dmidecode, DecodesTheReferenceBootWithoutWarnings) {
  PlatformDataBoot boot;
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  // A writable array, because mkdtemp replaces the six X characters in place. From then on it
  // holds the real directory name, which the dump path and the removal both use.
  char dir_template[] = "/tmp/platformdata-dmi-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dump = std::string(dir_template) + "/smbios.bin";
  ASSERT_TRUE(boot.services.WriteSmbiosDump(dump));

  const Output dmi = Dmidecode(dump);
  // Both outputs are in memory by now. Removing the directory before the checks keeps a failed
  // ASSERT from leaving it behind.
  std::filesystem::remove_all(dir_template);
  ASSERT_EQ(dmi.status, 0) << "dmidecode missing or failing (apt-get install dmidecode)\n" << dmi.err;
  EXPECT_EQ(dmi.err, "");
  const std::string& out = dmi.out;
  // dmidecode prints this for a value outside the ranges it knows, and "<BAD INDEX>" for a string
  // number beyond the strings of its structure. Neither changes the exit status, so both are
  // searched for in the text.
  EXPECT_EQ(Count(out, "OUT OF SPEC"), 0u) << out;
  EXPECT_EQ(Count(out, "<BAD INDEX>"), 0u) << out;
  EXPECT_NE(out.find("SMBIOS 3.0.0 present."), std::string::npos) << out;
  // 41 template structures, six built in code and the end-of-table structure make 48. The leading
  // line break limits the count to structure headings and leaves out handles mentioned inside a
  // structure.
  EXPECT_EQ(Count(out, "\nHandle 0x"), 48u);

  // BIOS: vendor, the version and date of the BIOS version file, 3 MiB of ROM.
  EXPECT_NE(out.find("\tVendor: Corvane Technologies Ltd."), std::string::npos);
  EXPECT_NE(out.find("\tVersion: CVPC1000.86C.0043.R01.2406101530"), std::string::npos);
  EXPECT_NE(out.find("\tRelease Date: 06/10/24"), std::string::npos);
  // The SMBIOS size byte n means (n + 1) x 64 KB, so 3 MB is stored as 0x2F: 48 x 64 KB = 3072 KB.
  EXPECT_NE(out.find("\tROM Size: 3 MB"), std::string::npos);
  // System, board and chassis.
  EXPECT_NE(out.find("\tProduct Name: Corvane PC-1000"), std::string::npos);
  // The first three UUID fields are stored little-endian, so the table's bytes begin 72 1A 3C 5F.
  // A UUID stored in text order would print with these fields reversed.
  EXPECT_NE(out.find("\tUUID: 5f3c1a72-9d4e-4b8a-a6c1-3e27d90b4f18"), std::string::npos);
  EXPECT_NE(out.find("\tWake-up Type: Power Switch"), std::string::npos);
  EXPECT_NE(out.find("\tFamily: Corvane PC"), std::string::npos);
  // The heading and its lines are matched as one text, because the manufacturer alone also appears
  // in other structures.
  EXPECT_NE(out.find("Base Board Information\n\tManufacturer: Corvane Technologies Ltd.\n\tProduct Name: CVPC-1000\n"
                     "\tVersion: FAB-0"),
            std::string::npos);
  EXPECT_NE(out.find("\tLocation In Chassis: Part Component"), std::string::npos);
  EXPECT_NE(out.find("Chassis Information\n\tManufacturer: Corvane Technologies Ltd.\n\tType: Laptop"),
            std::string::npos);
  EXPECT_NE(out.find("\tSKU Number: System SKUNumber"), std::string::npos);
  // 24 port connectors, 6 slots with their usage from the root ports.
  EXPECT_EQ(Count(out, "Port Connector Information"), 24u);
  EXPECT_NE(out.find("\tExternal Reference Designator: Keyboard\n\tExternal Connector Type: PS/2\n"
                     "\tPort Type: Keyboard Port"),
            std::string::npos);
  EXPECT_NE(out.find("\tInternal Reference Designator: SATA Port 1 J8J1"), std::string::npos);
  // One PEG slot and five PCI-Express slots. Each search below spans designation, type and usage,
  // so a usage shown under the wrong slot fails.
  EXPECT_EQ(Count(out, "System Slot Information"), 6u);
  EXPECT_NE(out.find("\tDesignation: PEG Gen1/Gen2/Gen3 X16\n\tType: x16 PCI Express\n\tCurrent Usage: In Use"),
            std::string::npos);
  EXPECT_NE(out.find("\tDesignation: PCI-Express 1 X1\n\tType: x1 PCI Express\n\tCurrent Usage: In Use"),
            std::string::npos);
  EXPECT_NE(out.find("\tDesignation: PCI-Express 2 X1\n\tType: x1 PCI Express\n\tCurrent Usage: Available"),
            std::string::npos);
  EXPECT_NE(out.find("\tDesignation: PCI-Express 3 X1\n\tType: x1 PCI Express\n\tCurrent Usage: In Use"),
            std::string::npos);
  EXPECT_NE(out.find("\tDesignation: PCI-Express 4 X1\n\tType: x1 PCI Express\n\tCurrent Usage: Available"),
            std::string::npos);
  EXPECT_NE(out.find("\tDesignation: PCI-Express 5 X4\n\tType: x4 PCI Express\n\tCurrent Usage: Available"),
            std::string::npos);
  // On-board devices, OEM string, languages, battery.
  EXPECT_NE(out.find("\tType: Video\n\tStatus: Enabled\n\tDescription: Integrated Graphics Controller"),
            std::string::npos);
  EXPECT_NE(out.find("\tType: Sound\n\tStatus: Enabled\n\tDescription: High Definition Audio Controller"),
            std::string::npos);
  EXPECT_NE(out.find("\tString 1: Corvane PC-1000 reference platform"), std::string::npos);
  // The whole list is matched with its order and line breaks. zhCA must stand twice: two of the
  // seven entries share that short form, and merging them would shift ruRU from place 7 to 6.
  EXPECT_NE(out.find("BIOS Language Information\n\tLanguage Description Format: Abbreviated\n"
                     "\tInstallable Languages: 7\n\t\tenUS\n\t\tfrFR\n\t\tjaJP\n\t\tkoKR\n\t\tzhCA\n\t\tzhCA\n"
                     "\t\truRU\n\tCurrently Installed Language: enUS"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Portable Battery\n\tLocation: Rear\n\tManufacturer: Corvane Power Systems"),
            std::string::npos);
  EXPECT_NE(out.find("\tSBDS Chemistry: Lithium-Ion"), std::string::npos);
  // The six structures built in code.
  for (const char* title : {"32-bit Memory Error Information", "Built-in Pointing Device", "System Reset",
                            "Hardware Security", "Cooling Device", "System Power Supply"})
    EXPECT_EQ(Count(out, std::string("\n") + title + "\n"), 1u) << title;
  EXPECT_NE(out.find("System Boot Information\n\tStatus: No errors detected"), std::string::npos);
  EXPECT_NE(out.find("\tRevision: 1.0"), std::string::npos);
  // Printed for the structure of type 127 that closes the table, the 48th handle counted above.
  EXPECT_NE(out.find("End Of Table"), std::string::npos);
}

}  // namespace
}  // namespace platformdata_test
