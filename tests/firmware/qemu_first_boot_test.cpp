// BootManagerDriver in place of OVMF's own BDS, booted in QEMU from an empty
// variable store: the first boot writes the same default options, order,
// role and hotkey variables as on the emulated platform, and a second boot
// from the store it left changes none of them.
//
// The driver's entry point writes "Timeout": finding it in flash shows that
// the driver's file was dispatched after the variable services arrived.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "emulator/runtime/boot_runner.h"
#include "emulator/services/hii_database.h"
#include "emulator/services/hii_image.h"
#include "bootmanager/options/essential_variables.h"
#include "firmware/tools/variable_store_file.h"
#include "tests/bootmanager/core/bds_platform.h"
#include "tests/firmware/qemu_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
struct Value {
  uint32_t attributes;
  Bytes data;
  bool operator==(const Value&) const = default;
};
using Variables = std::map<std::pair<std::string, std::u16string>, Value>;  // (GUID text, name)

// A bound, not a wait: the first boot ends at its reset (the memory-type
// statistics grew) and the second when the report loader exits QEMU, some
// seconds in on an idle machine. Under TCG on a machine busy with builds a
// first boot took more than 25 s to write its hotkeys.
constexpr double kBootSeconds = 60;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string GuidText(const EFI_GUID& guid) {
  firmware::Guid g;
  std::memcpy(g.bytes.data(), &guid, 16);
  return firmware::FormatGuid(g);
}

Variables ReadStore(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file(std::istreambuf_iterator<char>(in), {});
  std::vector<firmware::StoredVariable> stored;
  std::string error;
  EXPECT_TRUE(firmware::ReadVariableStore(file, &stored, &error)) << error;
  Variables variables;
  for (const firmware::StoredVariable& v : stored)
    variables[{firmware::FormatGuid(v.guid), v.name}] = {v.attributes, v.data};
  return variables;
}

// The non-volatile variables of a first boot on the emulated platform, with
// the HII services OVMF has and without the platform's image-package display
// protocol, which OVMF does not have.
Variables EmulatedFirstBoot() {
  const std::vector<emulator::BootResult> boots =
      emulator::RunBoots(emulator::VariableStore(), {.boots = 1}, [](emulator::BootSession& session) {
        bds_test::BdsPlatform platform;
        platform.Variables() = session.Store();
        emulator::HiiDatabase hii;
        emulator::HiiImages images(hii);
        hii.Install();
        images.Install();
        platform.Core().SetLimits({.max_time = 40 * emulator::kTicksPerMillisecond});
        platform.RunDxeAndBds();
        session.Store() = platform.Variables();
      });
  Variables variables;
  for (const emulator::Variable* v : boots.at(0).store.List())
    if (v->NonVolatile()) variables[{GuidText(v->guid), v->name}] = {v->attributes, v->data};
  return variables;
}

std::string Boot(const std::string& folder, const std::string& vars) {
  qemu_test::QemuRun run;
  run.code = QEMU_PATCHED_CODE;
  run.vars = vars;
  run.debug_log = folder + "/debug.log";
  run.limit_seconds = kBootSeconds;
  return qemu_test::RunQemu(run).debug_log;
}

const std::string kGlobal = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";

// Boot####, Driver#### or Key####.
bool IsNumbered(const std::u16string& name) {
  for (const std::u16string prefix : {u"Boot", u"Driver", u"Key"}) {
    if (name.size() != prefix.size() + 4 || !name.starts_with(prefix)) continue;
    bool hex = true;
    for (size_t i = prefix.size(); i < name.size(); ++i)
      hex = hex && ((name[i] >= u'0' && name[i] <= u'9') || (name[i] >= u'A' && name[i] <= u'F'));
    if (hex) return true;
  }
  return false;
}

TEST(QemuFirstBoot, WritesWhatTheEmulatedFirstBootWritesAndTheSecondBootKeepsIt) {
  const std::string folder = qemu_test::MakeRunFolder("first-boot");
  const std::string vars = folder + "/vars.fd";
  std::filesystem::copy_file(QEMU_STOCK_VARS, vars);
  Boot(folder, vars);
  const Variables first = ReadStore(vars);

  // Written by the driver's entry point: it ran with the variable services there.
  ASSERT_TRUE(first.contains({kGlobal, u"Timeout"})) << "BootManagerDriver wrote nothing";
  EXPECT_EQ(first.at({kGlobal, u"Timeout"}), (Value{7, {3, 0}}));

  const Variables expected = EmulatedFirstBoot();
  for (const auto& [key, value] : expected) {
    const auto found = first.find(key);
    ASSERT_NE(found, first.end()) << Narrow(key.second) << " missing in flash";
    EXPECT_EQ(found->second, value) << Narrow(key.second) << " differs from the emulated first boot";
  }
  // No option or hotkey beyond those.
  for (const auto& [key, value] : first)
    if (key.first == kGlobal && IsNumbered(key.second))
      EXPECT_TRUE(expected.contains(key)) << Narrow(key.second) << " only in flash";

  std::filesystem::copy_file(vars, folder + "/vars-first.fd");
  Boot(folder, vars);
  const Variables second = ReadStore(vars);
  for (const auto& [key, value] : expected) {
    const auto found = second.find(key);
    ASSERT_NE(found, second.end()) << Narrow(key.second) << " gone after the second boot";
    EXPECT_EQ(found->second, value) << Narrow(key.second) << " changed by the second boot";
  }

  // The second boot found the options and hotkeys in the store and saved
  // their numbers: a count and the numbers for Boot####, Key####, Driver####.
  Bytes names;
  auto add = [&](UINT16 v) { names.insert(names.end(), {static_cast<UINT8>(v), static_cast<UINT8>(v >> 8)}); };
  add(22);
  for (UINT16 n = 0; n < 22; ++n) add(n);
  add(10);
  for (UINT16 n = 0; n < 10; ++n) add(n);
  add(0);
  const auto essential = second.find({GuidText(bootmanager::BOOT_MANAGER_VARIABLE_GUID), u"BmEssentialVariableNames"});
  ASSERT_NE(essential, second.end());
  EXPECT_EQ(essential->second, (Value{7, names}));
}

}  // namespace
