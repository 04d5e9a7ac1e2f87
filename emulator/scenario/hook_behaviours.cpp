/*
 * Carries the StatusCode and Milestone settings of a scenario over to the two hook objects of a
 * boot. Each setting is parsed on its own: a good one is passed to its hook at once, a bad one
 * goes to Refuse for the boot log, and the loop moves on. ParseStatusText also serves
 * JsonNode::Status, so status names read alike in both places.
 */
#include "emulator/scenario/hook_behaviours.h"

#include <charconv>

#include "emulator/core/boot_log.h"
#include "emulator/runtime/variable_dump.h"
#include "protocols/milestone_task.h"

namespace emulator {
namespace {

// The whole text must be decimal digits that fit 32 bits: "11" gives 11, while "", "11x", "-1" and
// "4294967296" give nothing.
std::optional<UINT32> MilestoneNumber(std::string_view text) {
  UINT32 value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void Refuse(const std::string& protocol, const std::string& key, const std::string& value) {
  AppendBootLog("scenario",
                "protocol behaviour " + protocol + "." + key + " = \"" + value + "\" does not parse");
}

}  // namespace

std::optional<EFI_STATUS> ParseStatusText(std::string_view text) {
  if (text.rfind("EFI_", 0) == 0) {
    // The names the variable dump prints, so a status reads the same in files and output.
    for (UINT64 code = 0; code < 64; ++code) {
      // Error codes have the top bit set, so each number is tried without it and then with it;
      // EFI_NOT_FOUND matches at 14 with the bit.
      if (StatusText(code) == text) return code;
      if (StatusText(code | 0x8000000000000000ULL) == text) return code | 0x8000000000000000ULL;
    }
    return std::nullopt;
  }
  // A throwaway ProtocolBehaviour lends its number parser, so a status number follows the same
  // rules as other numbers in the table.
  ProtocolBehaviour number;
  number.Set("value", std::string(text));
  return number.Number("value");
}

void ApplyHookBehaviours(const ProtocolBehaviours& behaviours, StatusCodeListener& status_codes,
                         MilestoneHook& milestones) {
  for (const auto& [key, value] : behaviours.Of("StatusCode").Settings()) {
    // A key other than "status" also ends up empty here, so it is refused like a bad value.
    auto status = key == "status" ? ParseStatusText(value) : std::nullopt;
    if (status)
      status_codes.SetAnswer(*status);
    else
      Refuse("StatusCode", key, value);
  }
  for (const auto& [key, value] : behaviours.Of("Milestone").Settings()) {
    // "query.11" splits into "query" and 11. Without a dot the number stays empty, which fails
    // both branches below.
    const size_t dot = key.find('.');
    const std::string what = key.substr(0, dot);
    const auto milestone = dot == std::string::npos ? std::nullopt : MilestoneNumber(key.substr(dot + 1));
    if (milestone && what == "query" &&
        (value == "handled" || value == "override" || value == "handled+override")) {
      // Each flag is off only when the value names just the other one, so "handled+override" sets
      // both.
      milestones.AnswerQuery(
          *milestone,
          {.status = EFI_SUCCESS, .handled = value != "override", .override = value != "handled"});
      continue;
    }
    // A query with an unknown answer also gets here; it matches no phase and is refused.
    const auto status = ParseStatusText(value);
    const UINT32 phase = what == "before"    ? MILESTONE_PHASE_BEFORE
                         : what == "after"   ? MILESTONE_PHASE_AFTER
                         : what == "replace" ? MILESTONE_PHASE_REPLACE
                                             : ~UINT32{0};
    if (milestone && status && phase != ~UINT32{0}) {
      milestones.AnswerNotify(*milestone, phase, *status);
      continue;
    }
    Refuse("Milestone", key, value);
  }
}

}  // namespace emulator
