// The emulated ACPI support, its table file driver and the MP services, as
// a driver sees them through their protocols.
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"
#include "emulator/core/program_image.h"
#include "emulator/services/acpi_storage_file.h"
#include "emulator/services/acpi_support.h"
#include "emulator/services/acpi_table_file.h"
#include "emulator/services/mp_services.h"

namespace emulator {
namespace {

// Makes a table with its signature at offset 0 and its length at offset 4, so size must be at
// least 8. The other bytes stay 0x11, including the checksum at offset 9, which therefore still
// has to be made by the installer.
std::vector<UINT8> Table(UINT32 signature, size_t size) {
  std::vector<UINT8> table(size, 0x11);
  std::memcpy(table.data(), &signature, 4);
  const UINT32 length = static_cast<UINT32>(size);
  std::memcpy(table.data() + 4, &length, 4);
  return table;
}

// Adds the bytes modulo 256; an ACPI table with a right checksum gives 0.
UINT8 Sum(const std::vector<UINT8>& bytes) {
  UINT8 sum = 0;
  for (UINT8 byte : bytes) sum = static_cast<UINT8>(sum + byte);
  return sum;
}

// What the notification saw, and the change it makes.
std::vector<std::vector<UINT8>> seen;
// The copy is taken before the change, so seen holds the table as it was handed over. Byte 40 must
// exist: a table passed here needs at least 41 bytes, and the HPET table of the first test has 56.
EFI_STATUS EFIAPI Stamp(EFI_ACPI_SDT_HEADER* table, EFI_ACPI_TABLE_VERSION, UINTN) {
  auto* bytes = reinterpret_cast<UINT8*>(table);
  seen.emplace_back(bytes, bytes + table->Length);
  bytes[40] = 0xA5;
  return EFI_SUCCESS;
}

// As on OVMF, the checksum is made when the table is installed, before the
// notifications: a notification's change is left unsummed.
TEST(AcpiSupport, NotificationChangesThePublishedCopyAfterItsChecksumIsMade) {
  Platform platform;
  // No install call follows, yet the protocol is found below, so constructing this object
  // publishes it. The platform is declared first and so outlives it.
  AcpiSupport acpi;
  // The list is shared by the tests of this file, so a test that uses it has to empty it first.
  seen.clear();
  VOID* interface = nullptr;
  ASSERT_EQ(platform.BootServices()->LocateProtocol(&EFI_ACPI_SDT_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
  auto* sdt = static_cast<EFI_ACPI_SDT_PROTOCOL*>(interface);
  ASSERT_EQ(sdt->RegisterNotify(true, Stamp), EFI_SUCCESS);

  std::vector<UINT8> source = Table(EFI_ACPI_HPET_SIGNATURE, 56);
  UINTN key = 0;
  ASSERT_EQ(acpi.TableProtocol()->InstallAcpiTable(acpi.TableProtocol(), source.data(), source.size(), &key),
            EFI_SUCCESS);
  ASSERT_EQ(seen.size(), 1u);
  std::vector<UINT8> summed = source;
  summed[9] = 0;
  // The checksum byte is set to 0 before summing, then takes whatever brings the total to 0 modulo
  // 256. If the other bytes add up to 0x88, it becomes 0x78; if they add up to 0, the cast turns
  // 0x100 into 0.
  summed[9] = static_cast<UINT8>(0x100 - Sum(summed));
  EXPECT_EQ(seen[0], summed) << "the notification sees the table as given, with its checksum made";
  EXPECT_EQ(source[40], 0x11) << "the caller's buffer is not the published table";

  EFI_ACPI_SDT_HEADER* published = nullptr;
  EFI_ACPI_TABLE_VERSION version = 0;
  UINTN publishedKey = 0;
  ASSERT_EQ(sdt->GetAcpiTable(0, &published, &version, &publishedKey), EFI_SUCCESS);
  // The key handed out at installation and the one found by index must name the same table.
  EXPECT_EQ(publishedKey, key);
  const auto* bytes = reinterpret_cast<const UINT8*>(published);
  EXPECT_EQ(bytes[40], 0xA5);
  // The sum was 0 when the checksum was made. Byte 40 then went from 0x11 to 0xA5, which leaves
  // 0xA5 - 0x11 = 0x94.
  EXPECT_EQ(Sum(std::vector<UINT8>(bytes, bytes + published->Length)), static_cast<UINT8>(0xA5 - 0x11))
      << "summed before the notification changed byte 40";
  // Index 1 is one past the single table; this status is how a caller walking the tables knows to
  // stop.
  EXPECT_EQ(sdt->GetAcpiTable(1, &published, &version, &publishedKey), EFI_NOT_FOUND);

  // A length that disagrees with the buffer is refused.
  std::vector<UINT8> lying = Table(EFI_ACPI_SSDT_SIGNATURE, 40);
  // The header says 40 bytes and the caller says 39.
  EXPECT_EQ(acpi.TableProtocol()->InstallAcpiTable(acpi.TableProtocol(), lying.data(), 39, &key),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(sdt->RegisterNotify(false, Stamp), EFI_SUCCESS);
  // The first removal took the function off the list, so the second finds nothing to remove and is
  // refused.
  EXPECT_EQ(sdt->RegisterNotify(false, Stamp), EFI_INVALID_PARAMETER);
}

TEST(AcpiSupport, NotificationOfAnUnloadedImageIsAFaultNotACall) {
  Platform platform;
  AcpiSupport acpi;
  seen.clear();
  // The program is registered under a name, and the image bytes made from the same name below lead
  // back to this entry point.
  platform.Images().RegisterProgram(
      "LeavingDriver",
      [](EFI_HANDLE, EFI_SYSTEM_TABLE* st) -> EFI_STATUS {
        VOID* interface = nullptr;
        st->BootServices->LocateProtocol(&EFI_ACPI_SDT_PROTOCOL_GUID, nullptr, &interface);
        // Stamp is part of the test binary and stays callable. Registering it while the image runs
        // is what makes it count as the image's function.
        static_cast<EFI_ACPI_SDT_PROTOCOL*>(interface)->RegisterNotify(true, Stamp);
        return EFI_NOT_FOUND;  // a failing entry: the image is unloaded
      },
      ImageKind::BootServiceDriver);
  std::vector<UINT8> image = ImageFileBytes("LeavingDriver");
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(platform.BootServices()->LoadImage(false, platform.CoreImageHandle(), nullptr, image.data(),
                                               image.size(), &handle),
            EFI_SUCCESS);
  EXPECT_EQ(platform.BootServices()->StartImage(handle, nullptr, nullptr), EFI_NOT_FOUND);
  // Checked before going on, because the rest means something only if the image is really gone.
  ASSERT_FALSE(platform.Images().IsImage(handle));

  std::vector<UINT8> table = Table(EFI_ACPI_SSDT_SIGNATURE, 40);
  UINTN key = 0;
  // The left-over notification does not stop the installation: the table goes in, Stamp is not run
  // and a single fault is recorded.
  EXPECT_EQ(acpi.InstallAcpiTable(table.data(), table.size(), &key), EFI_SUCCESS);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(platform.Faults().OfKind("unloaded-callback").size(), 1u);
}

TEST(AcpiTableFile, InstallsEveryRawSectionOfTheFile) {
  Platform platform;
  AcpiSupport acpi;
  AcpiTableFileDriver driver;
  // The sizes all differ, so a lost or swapped table is noticed. 37 is not a multiple of four, the
  // alignment of sections in a firmware file, so the section after it has to be found behind
  // padding.
  const std::vector<std::vector<UINT8>> tables = {Table(EFI_ACPI_FADT_SIGNATURE, 44),
                                                  Table(EFI_ACPI_DSDT_SIGNATURE, 37),
                                                  Table(EFI_ACPI_HPET_SIGNATURE, 56)};
  FvFile file{ACPI_TABLE_STORAGE_FILE_GUID, EFI_FV_FILETYPE_FREEFORM, EncodeAcpiStorageFile(tables)};
  constexpr EFI_GUID kVolume = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ASSERT_NE(platform.Dxe().AddFirmwareVolume({kVolume, {file}}), nullptr);

  VOID* interface = nullptr;
  ASSERT_EQ(platform.BootServices()->LocateProtocol(&ACPI_TABLE_FILE_PROTOCOL_GUID, nullptr, &interface),
            EFI_SUCCESS);
  auto* protocol = static_cast<ACPI_TABLE_FILE_PROTOCOL*>(interface);
  constexpr EFI_GUID kOtherFile = {0x9, 0x9, 0x9, {9, 9, 9, 9, 9, 9, 9, 9}};
  // No volume holds this file. Asking for it first also shows that a failed search installs
  // nothing, as the count of 3 below would otherwise be off.
  EXPECT_EQ(protocol->InstallTables(protocol, &kOtherFile), EFI_NOT_FOUND);
  ASSERT_EQ(protocol->InstallTables(protocol, &ACPI_TABLE_STORAGE_FILE_GUID), EFI_SUCCESS);
  ASSERT_EQ(acpi.Tables().size(), 3u);
  // Sizes are compared and not contents, since installing a table rewrites its checksum byte.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(acpi.Tables()[i].bytes.size(), tables[i].size());
  EXPECT_NE(acpi.Find(EFI_ACPI_DSDT_SIGNATURE), nullptr);
  EXPECT_EQ(platform.Memory().PoolBytesInUse(EfiBootServicesData), 0u) << "section buffers are given back";
}

TEST(MpServices, ContextsAndTheirBufferSize) {
  Platform platform;
  // The second processor has number 1 but APIC ID 2, so code that mixes up the two is caught
  // below.
  MpServices mp({{0, true}, {2, false}});
  VOID* interface = nullptr;
  ASSERT_EQ(platform.BootServices()->LocateProtocol(&FRAMEWORK_EFI_MP_SERVICE_PROTOCOL_GUID, nullptr, &interface),
            EFI_SUCCESS);
  auto* protocol = static_cast<FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*>(interface);
  UINTN count = 0, maximum = 0, enabled = 0, interrupt = 0, length = 0;
  ASSERT_EQ(protocol->GetGeneralMPInfo(protocol, &count, &maximum, &enabled, &interrupt, &length), EFI_SUCCESS);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(enabled, 1u);

  EFI_MP_PROC_CONTEXT context{};
  UINTN size = 16;
  // A buffer that is too small is answered with the size needed, written back into size; the next
  // call passes that 64 on unchanged.
  EXPECT_EQ(protocol->GetProcessorContext(protocol, 1, &size, &context), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 64u);
  ASSERT_EQ(protocol->GetProcessorContext(protocol, 1, &size, &context), EFI_SUCCESS);
  EXPECT_EQ(context.ApicID, 2u);
  EXPECT_FALSE(context.Enabled);
  // Processors are asked for by number, counted from 0. Number 2 is past the end even though a
  // processor with APIC ID 2 exists.
  EXPECT_EQ(protocol->GetProcessorContext(protocol, 2, &size, &context), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace emulator
