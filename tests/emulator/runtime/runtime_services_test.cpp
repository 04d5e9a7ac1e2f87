/*
 * Calls the runtime services through the table's function pointers, as firmware clients do. Each
 * test builds a RuntimeServices on a VariableStore, with settings that may carry a start time and
 * callbacks, and then works on rt.Table(). Variable calls pass to the store only while the
 * services are switched on, and time is the time last set plus what the virtual clock has advanced
 * since. The callbacks capture locals by reference, so those locals are declared before the
 * services that use them.
 */
#include "emulator/runtime/runtime_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/crc32.h"
#include "emulator/runtime/efi_time.h"

namespace emulator {
namespace {

constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

TEST(RuntimeServicesTable, HeaderAndMembers) {
  VariableStore store;
  RuntimeServices rt(store, {});
  EFI_RUNTIME_SERVICES* table = rt.Table();
  EXPECT_EQ(table->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  // 0x88 is 136: a 24-byte table header and 14 pointers of 8 bytes.
  EXPECT_EQ(table->Hdr.HeaderSize, 0x88u);
  EXPECT_EQ(table->Hdr.Revision, kRuntimeServicesRevision);
  // The checksum is defined over the header with its CRC32 field at zero, so the field is cleared
  // in a copy and the live table stays intact.
  EFI_RUNTIME_SERVICES copy = *table;
  copy.Hdr.CRC32 = 0;
  EXPECT_EQ(ComputeCrc32(&copy, copy.Hdr.HeaderSize), table->Hdr.CRC32);
  // The well-known check value of CRC-32. Without it, a wrong ComputeCrc32 could still agree with
  // itself in the comparison above.
  EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);

  void* members[14];
  // Ties the count of 14 to the structure, so a member added or lost stops the build instead of
  // going unchecked.
  static_assert(sizeof members == sizeof(EFI_RUNTIME_SERVICES) - sizeof(EFI_TABLE_HEADER));
  std::memcpy(members, reinterpret_cast<const UINT8*>(table) + sizeof(EFI_TABLE_HEADER), sizeof members);
  for (void* member : members) EXPECT_NE(member, nullptr);

  // These services answer that they are unsupported even when their pointers are null.
  EXPECT_EQ(table->GetWakeupTime(nullptr, nullptr, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(table->SetWakeupTime(false, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(table->SetVirtualAddressMap(0, 0, 0, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(table->ConvertPointer(0, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(table->UpdateCapsule(nullptr, 0, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(table->QueryCapsuleCapabilities(nullptr, 0, nullptr, nullptr), EFI_UNSUPPORTED);

  // The count goes up by one with each successful call, starting at 1.
  UINT32 high = 0;
  EXPECT_EQ(table->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  EXPECT_EQ(high, 1u);
  EXPECT_EQ(table->GetNextHighMonotonicCount(&high), EFI_SUCCESS);
  EXPECT_EQ(high, 2u);
  EXPECT_EQ(table->GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

TEST(RuntimeServicesTable, VariableServicesReachTheStoreOnceAvailable) {
  VariableStore store;
  int calls = 0;
  RuntimeServicesSettings settings;
  settings.on_service_call = [&] { ++calls; };
  RuntimeServices rt(store, settings);
  EFI_RUNTIME_SERVICES* table = rt.Table();
  UINT8 value[2] = {5, 0};
  UINTN size = sizeof value;
  UINT64 a, b, c;

  // As before the variable drivers have run: every variable service answers
  // "not available yet" and the store sees nothing.
  rt.SetVariableServicesAvailable(false);
  EXPECT_EQ(table->SetVariable(u"Timeout", &EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, 2, value), EFI_NOT_AVAILABLE_YET);
  EXPECT_EQ(table->GetVariable(u"Timeout", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, value),
            EFI_NOT_AVAILABLE_YET);
  CHAR16 name[8] = {0};
  EFI_GUID guid{};
  EXPECT_EQ(table->GetNextVariableName(&size, name, &guid), EFI_NOT_AVAILABLE_YET);
  EXPECT_EQ(table->QueryVariableInfo(kNvBsRt, &a, &b, &c), EFI_NOT_AVAILABLE_YET);
  // The store counts refused writes too, so zero means that the call never got that far.
  EXPECT_EQ(store.Counters().writes, 0u);

  rt.SetVariableServicesAvailable(true);
  EXPECT_EQ(table->SetVariable(u"Timeout", &EFI_GLOBAL_VARIABLE_GUID, kNvBsRt, 2, value), EFI_SUCCESS);
  UINT8 read[2] = {};
  UINT32 attributes = 0;
  // size is both input and output, so it is set to the buffer's capacity again before the read.
  size = sizeof read;
  EXPECT_EQ(table->GetVariable(u"Timeout", &EFI_GLOBAL_VARIABLE_GUID, &attributes, &size, read), EFI_SUCCESS);
  EXPECT_EQ(read[0], 5);
  EXPECT_EQ(attributes, kNvBsRt);
  // The 8 characters of name just hold "Timeout" and its terminator. The empty name in it starts
  // the walk.
  size = sizeof name;
  EXPECT_EQ(table->GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Timeout");
  EXPECT_EQ(table->QueryVariableInfo(kNvBsRt, &a, &b, &c), EFI_SUCCESS);
  // Four calls while unavailable and four afterwards: the callback also runs for calls that are
  // turned away.
  EXPECT_EQ(calls, 8);
}

TEST(RuntimeServicesTable, TimeRunsOnTheVirtualClock) {
  VariableStore store;
  UINT64 now_ns = 0;
  RuntimeServicesSettings settings;
  settings.start_time = {2024, 2, 28, 23, 59, 30, 0, 0, 60, EFI_TIME_ADJUST_DAYLIGHT, 0};
  settings.virtual_time_ns = [&] { return now_ns; };
  RuntimeServices rt(store, settings);
  EFI_RUNTIME_SERVICES* table = rt.Table();

  EFI_TIME time{};
  EFI_TIME_CAPABILITIES caps{};
  // 23:59:30 plus 45.5 s is 00:00:15.5 on the next day, which in 2024 is 29 February. The
  // comparison looks at whole seconds, hence 15.
  now_ns = 45'500'000'000;  // 45.5 s: into the leap day
  ASSERT_EQ(table->GetTime(&time, &caps), EFI_SUCCESS);
  EXPECT_EQ(std::make_tuple(time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second),
            std::make_tuple(2024, 2, 29, 0, 0, 15));
  // Zone and daylight flags are handed back as given and do not shift the hour.
  EXPECT_EQ(time.TimeZone, 60);
  EXPECT_EQ(time.Daylight, EFI_TIME_ADJUST_DAYLIGHT);
  EXPECT_EQ(caps.Resolution, 1u);
  EXPECT_EQ(table->GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);

  EFI_TIME set = {2030, 12, 31, 23, 59, 59, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  ASSERT_EQ(table->SetTime(&set), EFI_SUCCESS);
  // Added to the clock, which already stands at 45.5 s. SetTime must start counting from there:
  // 23:59:59 plus 2 s gives 00:00:01, whereas counting from zero would add 47.5 s.
  now_ns += 2'000'000'000;
  ASSERT_EQ(table->GetTime(&time, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::make_tuple(time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second),
            std::make_tuple(2031, 1, 1, 0, 0, 1));
  EXPECT_EQ(time.TimeZone, EFI_UNSPECIFIED_TIMEZONE);

  // Every row is wrong in a single field, mostly by one step past the limit, such as 1441 minutes
  // where 1440 is the largest offset.
  const EFI_TIME kInvalid[] = {
      {2023, 2, 29, 0, 0, 0, 0, 0, 0, 0, 0},             // no leap day that year
      {2024, 13, 1, 0, 0, 0, 0, 0, 0, 0, 0},             // month
      {1899, 12, 31, 0, 0, 0, 0, 0, 0, 0, 0},            // year
      {2024, 1, 1, 24, 0, 0, 0, 0, 0, 0, 0},             // hour
      {2024, 1, 1, 0, 0, 0, 0, 1000000000, 0, 0, 0},     // nanoseconds
      {2024, 1, 1, 0, 0, 0, 0, 0, 1441, 0, 0},           // time zone
      {2024, 1, 1, 0, 0, 0, 0, 0, 0, 4, 0},              // daylight bits
  };
  for (EFI_TIME bad : kInvalid) EXPECT_EQ(table->SetTime(&bad), EFI_INVALID_PARAMETER) << bad.Year;
  EXPECT_EQ(table->SetTime(nullptr), EFI_INVALID_PARAMETER);
}

TEST(RuntimeServicesTable, ClockWithBadContentsFailsUntilSet) {
  VariableStore store;
  RuntimeServicesSettings settings;
  // 31 is a possible day but not in April. Construction accepts it, and the error appears only
  // when the clock is read.
  settings.start_time = {2024, 4, 31, 0, 0, 0, 0, 0, 0, 0, 0};
  RuntimeServices rt(store, settings);
  EFI_TIME time{};
  EXPECT_EQ(rt.Table()->GetTime(&time, nullptr), EFI_DEVICE_ERROR);
  // Setting the time must not depend on the old contents being valid, or the clock could not be
  // recovered.
  EFI_TIME set = {2024, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(rt.Table()->SetTime(&set), EFI_SUCCESS);
  EXPECT_EQ(rt.Table()->GetTime(&time, nullptr), EFI_SUCCESS);
  EXPECT_EQ(time.Day, 1);
}

}  // namespace
}  // namespace emulator
