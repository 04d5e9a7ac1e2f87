// Whole starts of the driver on the reference board: the ACPI tables as the
// operating system would get them, checked by iasl; the driver's exits and
// its staying resident once its ACPI notification is live.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/services/reference_chipset.h"
#include "protocols/global_nvs_area.h"
#include "tests/platformdata/acpi/acpi_boot.h"
#include "uefi/acpi.h"

namespace platformdata_test {
namespace {

// Runs `command` and returns what it printed (stdout and stderr) and its exit status.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string output;
  // The redirection is appended to the text, so it covers only the last command if several are
  // joined.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  // A command ended by a signal has no exit code and gives -1, as a failed popen does, so a caller
  // comparing with 0 sees both as failures.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(AcpiStart, ReferenceBootTablesDisassembleAsPatched) {
  AcpiBoot boot;
  boot.InstallOtherServices();
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  ASSERT_EQ(boot.acpi.Acpi()->Tables().size(), 4u);
  ASSERT_NE(boot.Area(), nullptr);
  EXPECT_TRUE(boot.platform.Faults().Entries().empty());

  // The process ID keeps test processes that run at the same time out of each other's files.
  const auto directory = std::filesystem::temp_directory_path() / ("acpi-tables-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  ASSERT_TRUE(boot.acpi.Acpi()->WriteTableFiles(directory.string()));
  // Each table is read from <name>.dat, and iasl -d puts its disassembly beside it as <name>.dsl,
  // which the checks below read.
  for (const char* table : {"facp", "dsdt", "apic", "hpet"}) {
    const auto [status, output] = RunCommand(std::string(IASL) + " -d " + (directory / table).string() + ".dat");
    EXPECT_EQ(status, 0) << table << ":\n" << output;
    // The output is searched besides the exit status, so a table that disassembles with complaints
    // fails too.
    EXPECT_EQ(output.find("Error"), std::string::npos) << table << ":\n" << output;
    EXPECT_EQ(output.find("Invalid checksum"), std::string::npos) << table << ":\n" << output;
  }

  const std::string dsdt = ReadText(directory / "dsdt.dsl");
  char region[96];
  // The DSDT's region must point at the very area this boot allocated, so the expected text is
  // made at run time. The cast to 32 bits loses nothing as long as the area lies below 4 GiB.
  std::snprintf(region, sizeof region, "OperationRegion (GNVS, SystemMemory, 0x%08X, 0x01C8)",
                static_cast<UINT32>(reinterpret_cast<UINTN>(boot.Area())));
  EXPECT_NE(dsdt.find(region), std::string::npos) << region << "\n" << dsdt;
  // Each entry fixes the kind of object as well as its name: _PSV has to appear as a Name, and the
  // check after the loop makes sure that no Method _PSV is left beside it.
  for (const char* shown : {"Method (_AC0,", "Name (_AL0,", "Method (XAC1,", "Name (XAL1,", "Method (XPSV,",
                            "Method (XPSL,", "Method (XTC1,", "Method (XTC2,", "Method (XTSP,", "Name (_PSV,",
                            "Name (_TC1,", "Method (_AL1,", "Name (_AC1,", "Method (XL1E,"})
    EXPECT_NE(dsdt.find(shown), std::string::npos) << shown;
  EXPECT_EQ(dsdt.find("Method (_PSV,"), std::string::npos);

  const std::string madt = ReadText(directory / "apic.dsl");
  EXPECT_NE(madt.find("Local Apic ID : 06"), std::string::npos) << madt;
  const std::string hpet = ReadText(directory / "hpet.dsl");
  EXPECT_NE(hpet.find("Address : 00000000FED02000"), std::string::npos) << hpet;
  const std::string fadt = ReadText(directory / "facp.dsl");
  EXPECT_NE(fadt.find("PM Profile : 02 [Mobile]"), std::string::npos) << fadt;
  // Failed EXPECTs do not stop the test, so the files are removed even then; that is why the
  // checks print the disassembly in their messages.
  std::filesystem::remove_all(directory);
}

// Before the notification is registered, a failure still leaves through Exit.
TEST(AcpiStart, NoAcpiSupportUnloadsTheImage) {
  AcpiBoot boot({.acpi_support = false});
  boot.InstallOtherServices();
  boot.InstallStatusCodes();
  // The error comes straight back from StartImage, so nothing is reported as a status code and the
  // image is gone afterwards.
  EXPECT_EQ(boot.StartDriver(), EFI_NOT_FOUND);
  EXPECT_FALSE(boot.platform.Images().IsImage(boot.DriverImage()));
  EXPECT_TRUE(AcpiBoot::Reports().empty());
  EXPECT_TRUE(boot.hub.Records().empty());
}

TEST(AcpiStart, NoTableFileDriverKeepsTheRegisteredDriverResident) {
  AcpiBoot boot({.table_file = false});
  boot.InstallOtherServices();
  boot.InstallStatusCodes();
  // Returning an error would unload the image while its notification is still registered. The
  // entry therefore returns success, and the failure shows only in the status code checked below.
  EXPECT_EQ(boot.StartDriver(), EFI_SUCCESS);
  EXPECT_TRUE(boot.platform.Images().IsImage(boot.DriverImage()));
  ASSERT_EQ(AcpiBoot::Reports().size(), 1u);
  EXPECT_EQ(AcpiBoot::Reports()[0].status, EFI_NOT_FOUND);
  EXPECT_TRUE(boot.hub.Records().empty()) << "nothing is published after a failed ACPI registration";
}

// No data hub: the driver fails after its ACPI notification ran on the
// board's tables. It stays, so the next table and the hand-over still reach
// live code.
TEST(AcpiStart, NoDataHubStaysResidentForLaterTablesAndHandOver) {
  AcpiBoot boot;
  // HII and SMBIOS keep their default of true, so the missing data hub is the only thing that can
  // stop the driver.
  boot.InstallOtherServices({.data_hub = false});
  boot.InstallStatusCodes();
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  EXPECT_TRUE(boot.platform.Images().IsImage(boot.DriverImage()));
  ASSERT_EQ(AcpiBoot::Reports().size(), 1u);
  EXPECT_EQ(AcpiBoot::Reports()[0].type, EFI_ERROR_CODE | 0x80000000u);
  EXPECT_EQ(AcpiBoot::Reports()[0].value, 0x03050009u);
  EXPECT_EQ(AcpiBoot::Reports()[0].status, EFI_NOT_FOUND);
  UINT8* area = boot.Area();
  ASSERT_NE(area, nullptr);
  // The SMBIOS service is installed here, so the empty list means that the driver stopped before
  // adding a structure.
  EXPECT_TRUE(boot.smbios.Structures().empty());

  // One more table, installed by another driver later on.
  std::vector<UINT8> hpet = boot.InstallTable(boot.ReferenceTable(EFI_ACPI_HPET_SIGNATURE));
  EXPECT_EQ(Read64(hpet.data(), EFI_ACPI_HPET_BASE_ADDRESS_OFFSET), 0xFED02000u);
  // The bytes of a valid ACPI table add up to 0 modulo 256, so a base address changed without a
  // new checksum would show here.
  UINT8 sum = 0;
  for (UINT8 byte : hpet) sum = static_cast<UINT8>(sum + byte);
  EXPECT_EQ(sum, 0) << "checksum fixed after the notification";

  // Changed after the area was built, so finding this value at 0x15F proves that the resident
  // driver read the register at hand-over. Its low 12 bits are already 0, so it arrives unchanged.
  emulator::WritePciExpress32(boot.pcie, 0, 0x1F, 6, 0x40, 0xFED0B000);
  // The map key is fetched in the call itself, because ExitBootServices refuses a key that is
  // older than the last change of the memory map.
  emulator::BootEnd end = emulator::RunBoot([&] {
    boot.platform.BootServices()->ExitBootServices(boot.platform.CoreImageHandle(),
                                                   boot.platform.Memory().MapKey());
  });
  EXPECT_EQ(end.reason, emulator::BootEndReason::HandedOver);
  EXPECT_EQ(Read32(area, 0x15F), 0xFED0B000u);
  // front() is evaluated only when the list is not empty, since gtest builds the message only on
  // failure.
  EXPECT_TRUE(boot.platform.Faults().Entries().empty()) << boot.platform.Faults().Entries().front().text;
}

}  // namespace
}  // namespace platformdata_test
