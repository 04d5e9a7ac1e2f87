/*
 * Builds a system table with three configuration entries, two under the same GUID, and checks
 * which one a lookup picks.
 */
#include "lib/service_tables.h"

#include <gtest/gtest.h>

namespace bootmanager {
namespace {

TEST(FindConfigurationTable, FindsFirstEntryWithGuidAndReportsAbsence) {
  int dxe = 0, other = 0;
  EFI_CONFIGURATION_TABLE entries[] = {
      {EFI_HOB_LIST_GUID, &other}, {DXE_SERVICES_TABLE_GUID, &dxe}, {DXE_SERVICES_TABLE_GUID, &other}};
  EFI_SYSTEM_TABLE st{};
  st.NumberOfTableEntries = 3;
  st.ConfigurationTable = entries;
  InitializeServiceTables(nullptr, &st);
  EXPECT_EQ(gDS, reinterpret_cast<DXE_SERVICES*>(&dxe));

  // Starts non-null, so the null seen below shows that a failed lookup overwrites the output.
  VOID* table = &dxe;
  EXPECT_EQ(FindConfigurationTable(&EFI_ACPI_20_TABLE_GUID, &table), EFI_NOT_FOUND);
  EXPECT_EQ(table, nullptr);
}

}  // namespace
}  // namespace bootmanager
