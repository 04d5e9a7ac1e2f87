// Whole first boots with an "OsIndications" request left by the operating
// system, and "BootNext" naming the "Internal Shell" option: the setup comes
// first when the firmware-UI bit is set, and the request is cleared before
// the setup starts.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bootmanager/core/os_indications.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using Bytes = std::vector<UINT8>;
using bds_test::kNonVolatile;
using bootmanager::EFI_OS_INDICATIONS_BOOT_TO_FW_UI;

// The firmware applications of the default "Setup" and "Internal Shell" options.
constexpr EFI_GUID kSetupFile = {0x721C8B66, 0x426C, 0x4E86, {0x8E, 0x99, 0x34, 0x57, 0xC4, 0x6A, 0xB0, 0xB9}};
constexpr EFI_GUID kShellFile = {0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};
constexpr UINT16 kShellOption = 0x000F;

// What the setup found of "OsIndications" when it started (nullopt: absent).
std::optional<Bytes> gRequestAtSetup;
EFI_STATUS RecordRequestAndReturn(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  EFI_GUID global = EFI_GLOBAL_VARIABLE_GUID;
  UINT8 value[16];
  UINTN size = sizeof(value);
  if (st->RuntimeServices->GetVariable(const_cast<CHAR16*>(u"OsIndications"), &global, nullptr, &size, value) ==
      EFI_SUCCESS)
    gRequestAtSetup = Bytes(value, value + size);
  return EFI_SUCCESS;  // back to the boot manager
}

// The shell takes the machine over, so that the boot ends with it.
alignas(8) UINT8 gMemoryMap[256 * 1024];
EFI_STATUS TakeOver(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  UINTN size = sizeof(gMemoryMap);
  UINTN key = 0;
  UINTN descriptorSize = 0;
  UINT32 version = 0;
  st->BootServices->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(gMemoryMap), &key, &descriptorSize,
                                 &version);
  return st->BootServices->ExitBootServices(image, key);
}

Bytes U64(UINT64 v) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<UINT8>(v >> (8 * i)));
  return out;
}

struct Case {
  const char* what;
  std::optional<Bytes> request;  // "OsIndications" before the boot (nullopt: absent)
  std::vector<std::string> started;
  std::optional<Bytes> left;  // "OsIndications" after the boot
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

constexpr UINT64 kCapsuleDelivery = 0x4;  // another request, not taken here

const Case kCases[] = {
    {"no request: BootNext alone", std::nullopt, {"shell"}, std::nullopt},
    {"firmware UI: setup, then BootNext; the variable is deleted", U64(EFI_OS_INDICATIONS_BOOT_TO_FW_UI),
     {"setup", "shell"}, std::nullopt},
    {"firmware UI with another bit: that bit stays", U64(EFI_OS_INDICATIONS_BOOT_TO_FW_UI | kCapsuleDelivery),
     {"setup", "shell"}, U64(kCapsuleDelivery)},
    {"another bit only: left alone", U64(kCapsuleDelivery), {"shell"}, U64(kCapsuleDelivery)},
    {"a value shorter than a UINT64 asks for nothing", Bytes{0x01, 0x00, 0x00, 0x00}, {"shell"},
     Bytes{0x01, 0x00, 0x00, 0x00}},
};

class OsIndicationsBoot : public ::testing::TestWithParam<Case> {};

TEST_P(OsIndicationsBoot, TheFirmwareUiRequestBootsTheSetupOnceBeforeBootNext) {
  const Case& c = GetParam();
  bds_test::BdsPlatform platform(BOOT_WITH_FULL_CONFIGURATION, {emulator::ApplicationFile(kSetupFile, "setup"),
                                                                emulator::ApplicationFile(kShellFile, "shell")});
  platform.Core().Images().RegisterProgram("setup", RecordRequestAndReturn);
  platform.Core().Images().RegisterProgram("shell", TakeOver);
  if (c.request) platform.SetGlobalVariable(u"OsIndications", kNonVolatile, *c.request);
  platform.SetGlobalVariable(u"BootNext", kNonVolatile, Bytes{kShellOption, 0x00});
  platform.Core().SetLimits({.max_time = 60 * emulator::kTicksPerSecond});

  const emulator::BootEnd end = platform.RunDxeAndBds();

  EXPECT_EQ(end.reason, emulator::BootEndReason::HandedOver) << end.details;
  std::vector<std::string> started;
  for (const auto& start : platform.Core().Images().Starts())
    if (start.name == "setup" || start.name == "shell") started.push_back(start.name);
  EXPECT_EQ(started, c.started);
  // The request was cleared before the setup started.
  if (started.front() == "setup") EXPECT_EQ(gRequestAtSetup, c.left);
  EXPECT_EQ(platform.GlobalVariable(u"OsIndications"), c.left);
  if (c.left) EXPECT_EQ(platform.Variables().Find(u"OsIndications", EFI_GLOBAL_VARIABLE_GUID)->attributes, kNonVolatile);

  // Offered on every boot, lost at reset.
  EXPECT_EQ(platform.GlobalVariable(u"OsIndicationsSupported"), U64(EFI_OS_INDICATIONS_BOOT_TO_FW_UI));
  EXPECT_EQ(platform.Variables().Find(u"OsIndicationsSupported", EFI_GLOBAL_VARIABLE_GUID)->attributes,
            bds_test::kVolatile);
}

INSTANTIATE_TEST_SUITE_P(Requests, OsIndicationsBoot, ::testing::ValuesIn(kCases));

}  // namespace
