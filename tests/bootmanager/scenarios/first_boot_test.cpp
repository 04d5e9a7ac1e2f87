// The first and the second boot of a board with an empty variable store: the
// whole driver is dispatched from its volume and runs its main sequence,
// which on the first boot creates the default options, order and role
// variables and hotkeys; the second boot takes them back from the store and
// writes none of them again.
//
// The platform is the BDS core's test platform (the emulator's core services,
// DXE dispatcher, variable store and device-path text services) with the HII
// database, its image protocol and the image-package display protocol: the
// board's devices play no part in these steps. Each boot runs in its own
// process, as after a reset.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "emulator/hooks/image_package_display.h"
#include "emulator/runtime/boot_runner.h"
#include "emulator/services/hii_database.h"
#include "emulator/services/hii_image.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using Bytes = std::vector<UINT8>;

constexpr EFI_GUID kVylHotkeyGuid = {0x4650C401, 0x93F1, 0x4AEB, {0xB8, 0x7D, 0xC8, 0x20, 0x4C, 0x04, 0x7D, 0xEC}};

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

Bytes U16s(std::initializer_list<UINT16> values) {
  Bytes bytes;
  for (UINT16 v : values) bytes.insert(bytes.end(), {static_cast<UINT8>(v), static_cast<UINT8>(v >> 8)});
  return bytes;
}

// One boot up to the boot loop, which finds nothing to boot and passes until
// the time limit. The names the boot wrote go to the output "writes".
void BootOnce(emulator::BootSession& session) {
  bds_test::BdsPlatform platform;
  platform.Variables() = session.Store();
  emulator::HiiDatabase hii;
  emulator::HiiImages images(hii);
  emulator::ImagePackageDisplay display(hii, images);
  hii.Install();
  images.Install();
  display.Install();
  std::string writes;
  platform.Variables().SetWriteHook([&](const emulator::VariableWrite& w) { writes += Narrow(w.name) + "\n"; });
  platform.Core().SetLimits({.max_time = 40 * emulator::kTicksPerMillisecond});
  platform.RunDxeAndBds();
  session.SetOutput("writes", writes);
  session.Store() = platform.Variables();
}

std::map<std::u16string, Bytes> OptionVariables(const emulator::VariableStore& store) {
  std::map<std::u16string, Bytes> found;
  for (const emulator::Variable* v : store.List()) {
    if (std::memcmp(&v->guid, &EFI_GLOBAL_VARIABLE_GUID, sizeof(EFI_GUID)) != 0) continue;
    for (const char16_t* prefix : {u"Boot", u"Driver", u"Key", u"Protected", u"BiosSetup", u"Recovery"})
      if (v->name.starts_with(prefix)) found[v->name] = v->data;
  }
  return found;
}

UINT32 Crc32Of(const Bytes& bytes) {
  UINT32 crc = 0xFFFFFFFF;
  for (UINT8 b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST(FirstBoot, CreatesTheDefaultsAndTheSecondBootKeepsThemUnchanged) {
  const std::vector<emulator::BootResult> boots =
      emulator::RunBoots(emulator::VariableStore(), {.boots = 2}, BootOnce);
  ASSERT_EQ(boots.size(), 2u);
  const emulator::VariableStore& first = boots[0].store;
  auto value = [&](const emulator::VariableStore& store, const std::u16string& name) {
    const emulator::Variable* v = store.Find(name, EFI_GLOBAL_VARIABLE_GUID);
    return v == nullptr ? Bytes{} : v->data;
  };

  // 22 Boot options numbered 0 to 0x15, named with upper-case digits.
  const std::u16string digits = u"0123456789ABCDEF";
  std::vector<std::u16string> descriptions;
  for (UINT16 n = 0; n <= 0x15; ++n) {
    std::u16string name = u"Boot00";
    name += digits[n >> 4];
    name += digits[n & 0xF];
    const emulator::Variable* option = first.Find(name, EFI_GLOBAL_VARIABLE_GUID);
    ASSERT_NE(option, nullptr) << Narrow(name);
    EXPECT_EQ(option->attributes, 7u);
    descriptions.push_back(reinterpret_cast<const char16_t*>(option->data.data() + 6));
  }
  EXPECT_EQ(descriptions.front(), u"Setup");
  EXPECT_EQ(descriptions[0x0F], u"Internal Shell");
  EXPECT_EQ(descriptions.back(), u"CIRA Hot Key");
  EXPECT_EQ(first.Find(u"Boot0016", EFI_GLOBAL_VARIABLE_GUID), nullptr);

  const Bytes order = U16s({0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(value(first, u"BootOrder"), order);
  EXPECT_EQ(value(first, u"BootOrderDefault"), order);
  EXPECT_EQ(value(first, u"ProtectedBootOptions"), U16s({3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(first.Find(u"DriverOrder", EFI_GLOBAL_VARIABLE_GUID), nullptr);
  const std::pair<const char16_t*, UINT16> roles[] = {
      {u"BiosSetup", 0},         {u"BootMenu", 1},           {u"BootAllCDROM", 7},      {u"Recovery", 0xF},
      {u"BootAllPciLan", 0x10},  {u"BootOptionNo_03", 0x11}, {u"BootOptionNo_02", 0x12}, {u"BootAllHDD", 0x13},
      {u"BootOptionNo_01", 0x14}, {u"BootOptionNo_00", 0x15},
  };
  for (const auto& [name, number] : roles) {
    const emulator::Variable* role = first.Find(name, EFI_GLOBAL_VARIABLE_GUID);
    ASSERT_NE(role, nullptr) << Narrow(name);
    EXPECT_EQ(role->data, U16s({number})) << Narrow(name);
    EXPECT_EQ(role->attributes, 3u) << Narrow(name);
  }

  // Ten default hotkeys, each with its display record and the CRC32 of its
  // target's variable.
  const UINT16 targets[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x07, 0x0F, 0x10, 0x14, 0x15};
  for (UINT16 n = 0; n < 10; ++n) {
    std::u16string name = u"Key000";
    name += digits[n];
    const Bytes key = value(first, name);
    ASSERT_GE(key.size(), 14u + 72u) << Narrow(name);
    UINT32 crc = 0;
    UINT16 target = 0;
    std::memcpy(&crc, key.data() + 4, 4);
    std::memcpy(&target, key.data() + 8, 2);
    EXPECT_EQ(target, targets[n]);
    std::u16string targetName = u"Boot00";
    targetName += digits[target >> 4];
    targetName += digits[target & 0xF];
    EXPECT_EQ(crc, Crc32Of(value(first, targetName))) << Narrow(name);
  }
  EXPECT_EQ(first.Find(u"Key000A", EFI_GLOBAL_VARIABLE_GUID), nullptr);

  const emulator::Variable* vyl = first.Find(u"VylHotkey", kVylHotkeyGuid);
  ASSERT_NE(vyl, nullptr);
  EXPECT_EQ(vyl->data.size(), 48u);
  EXPECT_EQ(Bytes(vyl->data.begin(), vyl->data.begin() + 4), U16s({1, 2}));

  // The second boot finds every option and hotkey as the first left them and
  // writes none of them.
  EXPECT_EQ(OptionVariables(boots[1].store), OptionVariables(first));
  const std::string writes = boots[1].OutputText("writes");
  for (const char* name : {"Boot0", "Driver", "Key0", "BootOrder", "ProtectedBootOptions", "BiosSetup"})
    EXPECT_EQ(writes.find(name), std::string::npos) << name << " written on the second boot:\n" << writes;
}

}  // namespace
