/*
 * Turns the JSON text of a scenario into a Scenario value, with absent members leaving the
 * defaults of Scenario and BootSetup in place. ParseScenario walks the root object and hands its
 * parts to small readers, which check member names, bound the numbers and lengths, and return
 * plain values. The readers share no mutable state, and bad input leaves through Fail on the node
 * concerned. The board has to be settled before the firmware files are read, because those are
 * appended to it. Constant name tables serve both the readers and the public lookups of boot modes
 * and scan codes.
 */
#include "emulator/scenario/scenario_file.h"

#include <filesystem>

#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/board_file.h"
#include "emulator/scenario/json_reader.h"
#include "emulator/scenario/load_option_image.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/runtime_services.h"

namespace emulator {
namespace {

// Upper bounds on list lengths, passed to Elements. kMaxHobs also bounds the capsules of one boot,
// and kMaxBoots also bounds "boots" when it is a plain number.
constexpr size_t kMaxVariables = 1024;
constexpr size_t kMaxHobs = 64;
constexpr size_t kMaxBoots = 64;
constexpr size_t kMaxKeys = 1024;
constexpr size_t kMaxValueBytes = 0x10000;  // the store's own bound on one variable
constexpr size_t kMaxText = 256;

// One row of a name table. The value is 32 bits wide to fit boot modes; scan codes and characters
// are narrowed to 16 bits where they are used.
struct NamedValue {
  const char* name;
  UINT32 value;
};
// Searched by name and by value. BootModeName returns the first row with a matching value, so a
// second name for the same value would be accepted on input but never printed.
constexpr NamedValue kBootModes[] = {
    {"BOOT_WITH_FULL_CONFIGURATION", BOOT_WITH_FULL_CONFIGURATION},
    {"BOOT_WITH_MINIMAL_CONFIGURATION", BOOT_WITH_MINIMAL_CONFIGURATION},
    {"BOOT_ASSUMING_NO_CONFIGURATION_CHANGES", BOOT_ASSUMING_NO_CONFIGURATION_CHANGES},
    {"BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS", BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS},
    {"BOOT_WITH_DEFAULT_SETTINGS", BOOT_WITH_DEFAULT_SETTINGS},
    {"BOOT_ON_S4_RESUME", BOOT_ON_S4_RESUME},
    {"BOOT_ON_S5_RESUME", BOOT_ON_S5_RESUME},
    {"BOOT_ON_S2_RESUME", BOOT_ON_S2_RESUME},
    {"BOOT_ON_S3_RESUME", BOOT_ON_S3_RESUME},
    {"BOOT_ON_FLASH_UPDATE", BOOT_ON_FLASH_UPDATE},
    {"BOOT_IN_RECOVERY_MODE", BOOT_IN_RECOVERY_MODE},
};
// EFI_INPUT_KEY scan codes.
constexpr NamedValue kScanCodes[] = {
    {"Up", 0x01},     {"Down", 0x02},   {"Right", 0x03},  {"Left", 0x04},     {"Home", 0x05}, {"End", 0x06},
    {"Insert", 0x07}, {"Delete", 0x08}, {"PageUp", 0x09}, {"PageDown", 0x0A}, {"F1", 0x0B},   {"F2", 0x0C},
    {"F3", 0x0D},     {"F4", 0x0E},     {"F5", 0x0F},     {"F6", 0x10},       {"F7", 0x11},   {"F8", 0x12},
    {"F9", 0x13},     {"F10", 0x14},    {"F11", 0x15},    {"F12", 0x16},      {"Esc", 0x17},  {"Pause", 0x48},
};
// Keys that arrive as characters.
constexpr NamedValue kCharKeys[] = {{"Enter", 0x0D}, {"Tab", 0x09}, {"Backspace", 0x08}, {"Space", 0x20}};

// A number, or the letters the variable dump prints: "NV+BS+RT".
UINT32 ReadAttributes(const JsonNode& node) {
  // A string counts as a number only with the prefix "0x". A decimal string such as "7" goes on to
  // the letters below and is rejected, while a bare JSON 7 is accepted.
  if (!node.IsString() || node.String(64).rfind("0x", 0) == 0)
    return static_cast<UINT32>(node.Unsigned(0xFFFFFFFF));
  const std::string text = node.String(64);
  UINT32 attributes = 0;
  size_t start = 0;
  // Takes one part per pass, up to the next plus sign. For "NV+BS" the first pass reads "NV" and
  // moves start to 3, the second finds no plus, reads "BS" and returns 1 | 2 = 3. An empty part,
  // as in "NV+" or an empty string, matches no letters and fails.
  for (;;) {
    const size_t plus = text.find('+', start);
    const std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (part == "NV")
      attributes |= EFI_VARIABLE_NON_VOLATILE;
    else if (part == "BS")
      attributes |= EFI_VARIABLE_BOOTSERVICE_ACCESS;
    else if (part == "RT")
      attributes |= EFI_VARIABLE_RUNTIME_ACCESS;
    else
      node.Fail("expected attributes such as \"NV+BS+RT\" or a number, not \"" + part + "\"");
    if (plus == std::string::npos) return attributes;
    start = plus + 1;
  }
}

// Converts one device path text to its binary form. Fail has to leave by an exception, because the
// line after it dereferences the path.
std::vector<UINT8> DevicePathBytes(const JsonNode& node) {
  auto path = TextToDevicePath(node.WideString(4096));
  if (!path) node.Fail("a device path text that does not convert");
  return *path;
}

// Builds the value of a Boot#### style variable from readable fields. Description and device_paths
// are required; attributes and optional_data keep the defaults of LoadOptionFields when absent.
std::vector<UINT8> ReadLoadOption(const JsonNode& node) {
  node.ExpectObject({"attributes", "description", "device_paths", "optional_data"});
  LoadOptionFields fields;
  if (auto v = node.Member("attributes")) fields.attributes = static_cast<UINT32>(v->Unsigned(0xFFFFFFFF));
  fields.description = node.Required("description").WideString(kMaxText);
  // The paths are laid end to end in file order, giving the single packed list that a load option
  // carries.
  for (const JsonNode& path : node.Required("device_paths").Elements(16)) {
    auto bytes = DevicePathBytes(path);
    fields.file_path_list.insert(fields.file_path_list.end(), bytes.begin(), bytes.end());
  }
  if (auto v = node.Member("optional_data")) fields.optional_data = v->HexBytes(kMaxValueBytes);
  auto image = LoadOptionImage(fields);
  // The load option stores the length of its path list in a 16-bit field, so a longer list has no
  // valid encoding and no image comes back.
  if (!image) node.Fail("a device path list longer than 65535 bytes");
  return *image;
}

template <typename T>
void AppendLittleEndian(std::vector<UINT8>* bytes, T value) {
  // Works by shifting, so the result does not depend on the byte order of the host: a UINT16 of
  // 0x1234 is appended as 34 12.
  for (size_t i = 0; i < sizeof(T); ++i) bytes->push_back(static_cast<UINT8>(value >> (8 * i)));
}

// Accepts one number or an array of them, so "u16": 5 gives 05 00 and "u16": [1, 2] gives 01 00 02
// 00. The caller passes the largest value of T as max, which keeps the casts from losing bits. The
// array bound shrinks with the element size, to 16384 elements for UINT32, so the bytes stay
// within kMaxValueBytes.
template <typename T>
std::vector<UINT8> ReadIntegers(const JsonNode& node, UINT64 max) {
  std::vector<UINT8> bytes;
  if (node.IsArray()) {
    for (const JsonNode& element : node.Elements(kMaxValueBytes / sizeof(T)))
      AppendLittleEndian(&bytes, static_cast<T>(element.Unsigned(max)));
  } else {
    AppendLittleEndian(&bytes, static_cast<T>(node.Unsigned(max)));
  }
  return bytes;
}

// Reads one variable, whose value may be written in any of eight forms. The attributes are not
// judged here: a volatile variable parses, and InitialStore refuses it later.
Variable ReadVariable(const JsonNode& node) {
  node.ExpectObject({"name", "guid", "attributes", "hex", "text", "ascii", "u8", "u16", "u32", "load_option",
                     "device_path"});
  Variable v;
  v.name = node.Required("name").WideString(kMaxText);
  if (v.name.empty()) node.Required("name").Fail("a variable needs a name");
  v.guid = EFI_GLOBAL_VARIABLE_GUID;
  if (auto g = node.Member("guid")) v.guid = g->Guid();
  v.attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  if (auto a = node.Member("attributes")) v.attributes = ReadAttributes(*a);
  // Counts the value members present rather than testing the data, so that an empty value, such as
  // an empty array, still counts as given. None or more than one is an error.
  int forms = 0;
  if (auto f = node.Member("hex")) ++forms, v.data = f->HexBytes(kMaxValueBytes);
  // The bound leaves room for a terminator: 32767 characters take 65534 bytes, two short of
  // kMaxValueBytes. The ASCII form below keeps one byte free in the same way.
  if (auto f = node.Member("text")) ++forms, v.data = WideStringBytes(f->WideString(kMaxValueBytes / 2 - 1));
  if (auto f = node.Member("ascii")) ++forms, v.data = AsciiStringBytes(f->String(kMaxValueBytes - 1));
  if (auto f = node.Member("u8")) ++forms, v.data = ReadIntegers<UINT8>(*f, 0xFF);
  if (auto f = node.Member("u16")) ++forms, v.data = ReadIntegers<UINT16>(*f, 0xFFFF);
  if (auto f = node.Member("u32")) ++forms, v.data = ReadIntegers<UINT32>(*f, 0xFFFFFFFF);
  if (auto f = node.Member("load_option")) ++forms, v.data = ReadLoadOption(*f);
  if (auto f = node.Member("device_path")) ++forms, v.data = DevicePathBytes(*f);
  if (forms != 1)
    node.Fail("give exactly one value: hex, text, ascii, u8, u16, u32, load_option or device_path");
  return v;
}

// Tries the known names first. An unknown string that starts with "BOOT_" gets an error about the
// name, and other strings fall through to be read as a number, which allows modes that have no
// name here.
UINT32 ReadBootMode(const JsonNode& node) {
  if (node.IsString()) {
    if (auto mode = BootModeFromName(node.String(64))) return *mode;
    if (node.String(64).rfind("BOOT_", 0) == 0) node.Fail("unknown boot mode \"" + node.String(64) + "\"");
  }
  return static_cast<UINT32>(node.Unsigned(0xFFFFFFFF));
}

// The payload may be up to 0xFFF8 - 24 = 65504 bytes. 0xFFF8 is the largest multiple of 8 that
// fits the 16-bit length, and HOBs are kept to 8-byte multiples.
std::vector<GuidHob> ReadHobs(const JsonNode& node) {
  std::vector<GuidHob> hobs;
  for (const JsonNode& entry : node.Elements(kMaxHobs)) {
    entry.ExpectObject({"guid", "hex"});
    // A HOB's length is 16 bits and covers its 24-byte header.
    hobs.push_back({entry.Required("guid").Guid(), entry.Required("hex").HexBytes(0xFFF8 - 24)});
  }
  return hobs;
}

std::map<std::string, ProgramBehaviour> ReadPrograms(const JsonNode& node) {
  std::map<std::string, ProgramBehaviour> programs;
  for (const auto& [name, entry] : node.Members()) {
    entry.ExpectObject({"action", "status"});
    // Starts from the default of that program name, so an entry that gives just a status keeps the
    // default action, and the other way round.
    ProgramBehaviour behaviour = DefaultProgramBehaviour(name);
    if (auto a = entry.Member("action")) {
      const std::string action = a->String(16);
      if (action == "hand-over")
        behaviour.action = ProgramAction::HandOver;
      else if (action == "return")
        behaviour.action = ProgramAction::Return;
      else if (action == "reset")
        behaviour.action = ProgramAction::Reset;
      else
        a->Fail("expected \"hand-over\", \"return\" or \"reset\"");
    }
    if (auto s = entry.Member("status")) behaviour.status = s->Status();
    programs[name] = behaviour;
  }
  return programs;
}

ScriptedKey ReadKey(const JsonNode& node) {
  node.ExpectObject({"time_ms", "key", "char", "scan", "shift", "toggle", "keyboard"});
  ScriptedKey key;
  // Required, and at most 3,600,000 ms, which is one hour.
  key.time_ms = node.Required("time_ms").Unsigned(3'600'000);
  // Exactly one of the three ways to name a key may be used, since each fills the same two fields,
  // scan_code and unicode_char.
  int forms = 0;
  if (auto k = node.Member("key")) {
    ++forms;
    const std::string name = k->String(16);
    // Scan-code names are tried before character names: "F2" sets scan_code to 0x0C, while "Enter"
    // is not in that table and sets unicode_char to 0x0D instead.
    if (auto scan = ScanCodeFromName(name)) {
      key.scan_code = *scan;
    } else {
      bool found = false;
      for (const NamedValue& c : kCharKeys) {
        if (name == c.name) key.unicode_char = static_cast<CHAR16>(c.value), found = true;
      }
      if (!found) k->Fail("unknown key \"" + name + "\" (F1-F12, Esc, Enter, Up, Delete, ...)");
    }
  }
  if (auto c = node.Member("char")) {
    ++forms;
    const std::u16string text = c->WideString(1);
    // The bound of 1 already limits long text, so this check is what turns down an empty string.
    if (text.size() != 1) c->Fail("expected one character");
    key.unicode_char = text[0];
  }
  if (auto s = node.Member("scan")) ++forms, key.scan_code = static_cast<UINT16>(s->Unsigned(0xFFFF));
  if (forms != 1) node.Fail("give exactly one of \"key\", \"char\" and \"scan\"");
  if (auto s = node.Member("shift")) key.shift_state = static_cast<UINT32>(s->Unsigned(0xFFFFFFFF));
  if (auto t = node.Member("toggle")) key.toggle_state = static_cast<UINT8>(t->Unsigned(0xFF));
  if (auto k = node.Member("keyboard")) {
    key.keyboard = k->String(16);
    if (key.keyboard != "ps2" && key.keyboard != "usb" && key.keyboard != "serial")
      k->Fail("expected \"ps2\", \"usb\" or \"serial\"");
  }
  return key;
}

// Reads the settings of one boot. Every member is optional, so an empty object is a boot with the
// defaults of BootSetup.
BootSetup ReadBoot(const JsonNode& node) {
  node.ExpectObject({"boot_mode", "hobs", "capsules", "keys", "programs"});
  BootSetup boot;
  if (auto m = node.Member("boot_mode")) boot.boot_mode = ReadBootMode(*m);
  if (auto h = node.Member("hobs")) boot.hobs = ReadHobs(*h);
  if (auto c = node.Member("capsules")) {
    for (const JsonNode& entry : c->Elements(kMaxHobs)) {
      entry.ExpectObject({"guid", "flags", "hex"});
      const EFI_GUID guid = entry.Required("guid").Guid();
      UINT32 flags = 0;
      if (auto f = entry.Member("flags")) flags = static_cast<UINT32>(f->Unsigned(0xFFFFFFFF));
      const std::vector<UINT8> payload = entry.Required("hex").HexBytes(kMaxValueBytes);
      // The capsule is assembled here from GUID, flags and payload, so BootSetup holds finished
      // capsules and not their parts. Flags default to 0.
      boot.capsules.push_back(MakeCapsule(guid, flags, payload));
    }
  }
  if (auto k = node.Member("keys")) {
    for (const JsonNode& entry : k->Elements(kMaxKeys)) boot.keys.push_back(ReadKey(entry));
  }
  if (auto p = node.Member("programs")) boot.programs = ReadPrograms(*p);
  return boot;
}

std::string Relative(const std::string& file, const std::string& path) {
  if (file.empty() || std::filesystem::path(path).is_absolute()) return path;
  return (std::filesystem::path(file).parent_path() / path).lexically_normal().string();
}

}  // namespace

std::optional<UINT32> BootModeFromName(std::string_view name) {
  for (const NamedValue& mode : kBootModes)
    if (name == mode.name) return mode.value;
  return std::nullopt;
}

// The result points at a string literal of the table, so callers need not copy or free it.
const char* BootModeName(UINT32 mode) {
  for (const NamedValue& m : kBootModes)
    if (mode == m.value) return m.name;
  return "";
}

std::optional<UINT16> ScanCodeFromName(std::string_view name) {
  for (const NamedValue& scan : kScanCodes)
    if (name == scan.name) return static_cast<UINT16>(scan.value);
  return std::nullopt;
}

Scenario ParseScenario(std::string_view text, const std::string& source, const ScenarioSource& where) {
  const nlohmann::json document = ParseJsonDocument(text, source);
  const JsonNode root(document, source, "");
  root.ExpectObject({"name", "description", "board", "variables", "store_limits", "boot_mode", "hobs",
                     "programs", "protocols", "firmware_files", "boots", "limits"});
  Scenario scenario;
  scenario.name = root.Required("name").String(kMaxText);
  // Read for its checks alone; the text is not kept in the Scenario.
  if (auto d = root.Member("description")) d->String(4096);

  // The override wins over the scenario's own board, and the default serves a scenario that names
  // none. Only a path written in the scenario is taken relative to its file; the override and the
  // default are used as the caller gave them.
  if (!where.board_override.empty()) {
    scenario.board = ReadBoardFile(BoardFilePath(where.board_override));
  } else if (auto board = root.Member("board")) {
    if (board->IsObject())
      scenario.board = BoardFromJson(*board);
    else
      scenario.board = ReadBoardFile(BoardFilePath(Relative(where.file, board->String(4096))));
  } else if (!where.default_board.empty()) {
    scenario.board = ReadBoardFile(BoardFilePath(where.default_board));
  } else {
    root.Fail("names no board, and none was given");
  }

  // File order is kept, and InitialStore writes the variables in that order.
  if (auto vars = root.Member("variables")) {
    for (const JsonNode& entry : vars->Elements(kMaxVariables))
      scenario.variables.push_back(ReadVariable(entry));
  }
  // The ceilings are 1 << 24, or 16 MiB, for one variable and 1 << 26, or 64 MiB, for each store
  // area.
  if (auto limits = root.Member("store_limits")) {
    limits->ExpectObject({"max_variable_size", "non_volatile_size", "volatile_size"});
    if (auto v = limits->Member("max_variable_size"))
      scenario.store_limits.max_variable_size = v->Unsigned(1 << 24);
    if (auto v = limits->Member("non_volatile_size"))
      scenario.store_limits.non_volatile_size = v->Unsigned(1 << 26);
    if (auto v = limits->Member("volatile_size")) scenario.store_limits.volatile_size = v->Unsigned(1 << 26);
  }
  if (auto mode = root.Member("boot_mode")) scenario.boot_mode = ReadBootMode(*mode);
  if (auto hobs = root.Member("hobs")) scenario.hobs = ReadHobs(*hobs);
  if (auto programs = root.Member("programs")) scenario.programs = ReadPrograms(*programs);
  // Settings are kept as text under protocol name and key. A JSON number is turned into decimal
  // text, so 5 and "5" give the same setting, whereas "0x10" stays as written.
  if (auto protocols = root.Member("protocols")) {
    for (const auto& [protocol, settings] : protocols->Members()) {
      for (const auto& [key, value] : settings.Members()) {
        std::string text =
            value.IsString() ? value.String(kMaxText) : std::to_string(value.Unsigned(UINT64_MAX));
        scenario.behaviours.Of(protocol).Set(key, std::move(text));
      }
    }
  }
  // Must follow the choice of board above, since assigning the board would discard files added
  // earlier.
  if (auto files = root.Member("firmware_files")) {
    for (board::FirmwareFile& file : FirmwareFilesFromJson(*files))
      scenario.board.firmware_files.push_back(std::move(file));
  }
  if (auto boots = root.Member("boots")) {
    if (boots->IsArray()) {
      // Drops the boots a default Scenario starts with; otherwise the listed ones would be added
      // after them.
      scenario.boots.clear();
      for (const JsonNode& entry : boots->Elements(kMaxBoots)) scenario.boots.push_back(ReadBoot(entry));
      if (scenario.boots.empty()) boots->Fail("a scenario has at least one boot");
    } else {
      // A plain number asks for that many boots without settings of their own, from 1 to 64.
      const UINT64 count = boots->Unsigned(kMaxBoots);
      if (count == 0) boots->Fail("a scenario has at least one boot");
      scenario.SetBootCount(count);
    }
  }
  // The largest accepted values are one day of virtual time and one hour of real time. A limit
  // that is left out keeps its default.
  if (auto limits = root.Member("limits")) {
    limits->ExpectObject({"time_ms", "service_calls", "boot_attempts", "wall_ms"});
    if (auto v = limits->Member("time_ms")) scenario.limits.max_time_ms = v->Unsigned(86'400'000);
    if (auto v = limits->Member("service_calls"))
      scenario.limits.max_service_calls = v->Unsigned(1'000'000'000);
    if (auto v = limits->Member("boot_attempts")) scenario.limits.max_boot_attempts = v->Unsigned(100'000);
    if (auto v = limits->Member("wall_ms"))
      scenario.limits.boot_timeout = std::chrono::milliseconds(v->Unsigned(3'600'000));
  }
  return scenario;
}

// The file name is passed twice: as the source for error messages and as the base for a relative
// board path.
Scenario ReadScenarioFile(const std::string& file, const std::string& board_override,
                          const std::string& default_board) {
  return ParseScenario(ReadTextFile(file), file, {file, board_override, default_board});
}

// Relies on the defaults of Scenario for the single boot and the empty variable list, so a change
// to those defaults changes what this returns.
Scenario FirstBootScenario(BoardDescription board) {
  Scenario scenario;
  scenario.name = "first-boot";
  scenario.board = std::move(board);
  return scenario;
}

}  // namespace emulator
