// The scriptable behaviour of the emulated platform protocols.
//
// A scenario names, per protocol, settings as text ("SplashLogo": {"status":
// "EFI_NOT_FOUND"}); an emulated protocol reads its own entries when it is
// called. The table is plain data and header-only, so that any emulator
// library can read it without linking the scenario library:
//
//   const ProtocolBehaviour& splash = CurrentProtocolBehaviours().Of("SplashLogo");
//   if (auto status = splash.Number("status")) return *status;
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "uefi/base_types.h"

namespace emulator {

class ProtocolBehaviour {
 public:
  void Set(std::string key, std::string value) { settings_[std::move(key)] = std::move(value); }
  std::optional<std::string> Text(std::string_view key) const {
    auto it = settings_.find(std::string(key));
    if (it == settings_.end()) return std::nullopt;
    return it->second;
  }
  // A decimal or 0x-prefixed hexadecimal setting; nothing when absent or not a number.
  std::optional<UINT64> Number(std::string_view key) const {
    auto text = Text(key);
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text->c_str(), &end, 0);
    if (*end != '\0' || text->front() == '-') return std::nullopt;
    return value;
  }
  const std::map<std::string, std::string>& Settings() const { return settings_; }

 private:
  std::map<std::string, std::string> settings_;
};

class ProtocolBehaviours {
 public:
  ProtocolBehaviour& Of(const std::string& protocol) { return table_[protocol]; }
  // An empty behaviour for a protocol the scenario says nothing about.
  const ProtocolBehaviour& Of(const std::string& protocol) const {
    static const ProtocolBehaviour kNone;
    auto it = table_.find(protocol);
    return it == table_.end() ? kNone : it->second;
  }
  const std::map<std::string, ProtocolBehaviour>& Table() const { return table_; }

 private:
  std::map<std::string, ProtocolBehaviour> table_;
};

// The table of the boot being run; the scenario runner fills it before any
// driver starts.
inline ProtocolBehaviours& CurrentProtocolBehaviours() {
  static ProtocolBehaviours table;
  return table;
}

}  // namespace emulator
