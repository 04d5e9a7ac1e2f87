/*
 * Joins the emulator's core and runtime services with a recording console, hands the resulting
 * system table to the driver, and checks for leaks and faults on destruction. The console
 * callbacks are static and find their object through gPlatform, so tests should keep one platform
 * alive at a time.
 */
#include "tests/support/test_platform.h"

#include <gtest/gtest.h>

#include "lib/service_tables.h"

namespace test_support {
namespace {

TestPlatform* gPlatform = nullptr;

// Installed on the handles of NewHandle, so that they live (a handle dies
// with its last protocol) without carrying anything a test looks for.
constexpr EFI_GUID kPlainHandleGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// Looks through all live allocations, including those made before first_sequence_, and skips kinds
// other than pool.
std::optional<emulator::Allocation> LivePool(emulator::Platform& platform, const VOID* buffer) {
  for (const auto& allocation : platform.Memory().LiveAllocations())
    if (allocation.kind == emulator::AllocationKind::Pool && allocation.address == buffer) return allocation;
  return std::nullopt;
}

}  // namespace

// first_sequence_ is the last member, so it is read after the platform and runtime services are
// built, and their own allocations stay out of the leak count.
TestPlatform::TestPlatform()
    : runtime_(store_, emulator::RuntimeServicesSettings{}),
      first_sequence_(platform_.Memory().NextSequence()) {
  gPlatform = this;
  platform_.SetRuntimeServices(runtime_.Table());
  console_out_.OutputString = OutputString;
  console_out_.ClearScreen = ClearScreen;
  console_out_.SetAttribute = SetAttribute;
  console_out_.Mode = &console_mode_;
  platform_.SystemTable()->ConOut = &console_out_;
  // The table header's CRC covers ConOut, so it is recomputed after the change and before the
  // driver gets the table.
  platform_.RefreshSystemTableCrc();
  bootmanager::InitializeServiceTables(nullptr, platform_.SystemTable());
}

TestPlatform::~TestPlatform() {
  // The destructor body runs before the members go, so the emulator can still be asked for leaks
  // and faults.
  EXPECT_EQ(LivePoolBuffers(), 0u) << platform_.Memory().LeakReport(first_sequence_);
  for (const auto& fault : platform_.Faults().Entries()) ADD_FAILURE() << fault.kind << ": " << fault.text;
  gPlatform = nullptr;
}

void TestPlatform::RemoveConsoleOutput() {
  platform_.SystemTable()->ConOut = nullptr;
  platform_.RefreshSystemTableCrc();
}

EFI_HANDLE TestPlatform::InstallProtocol(const EFI_GUID& protocol, VOID* interface) {
  // A null handle asks for a new one.
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(platform_.Handles().InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface),
            EFI_SUCCESS);
  return handle;
}

EFI_HANDLE TestPlatform::NewHandle() {
  // Gives every plain handle the same non-null dummy interface.
  static int plain;
  return InstallProtocol(kPlainHandleGuid, &plain);
}

size_t TestPlatform::LivePoolBuffers() {
  size_t count = 0;
  for (const auto& allocation : platform_.Memory().LiveAllocations(first_sequence_))
    if (allocation.kind == emulator::AllocationKind::Pool) ++count;
  return count;
}

std::optional<EFI_MEMORY_TYPE> TestPlatform::PoolType(const VOID* buffer) {
  auto allocation = LivePool(platform_, buffer);
  if (!allocation) return std::nullopt;
  return allocation->type;
}

std::optional<UINT64> TestPlatform::PoolSize(const VOID* buffer) {
  auto allocation = LivePool(platform_, buffer);
  if (!allocation) return std::nullopt;
  return allocation->size;
}

void TestPlatform::FailAllAllocations(bool fail) {
  if (fail)
    platform_.Memory().FailAllocationsFrom(1);
  else
    platform_.Memory().StopFailingAllocations();
}

EFI_STATUS EFIAPI TestPlatform::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) {
  if (gPlatform == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
  // Text accumulates across calls; ClearScreen does not erase it.
  gPlatform->console_text_ += String;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestPlatform::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) {
  if (gPlatform == nullptr) return EFI_INVALID_PARAMETER;
  ++gPlatform->clear_screen_calls_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestPlatform::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  // This->Mode points to console_mode_, which ConsoleAttribute reads.
  This->Mode->Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

}  // namespace test_support
