/*
 * Translates a ScenarioEnd to the word written in a boot's end output and back, and finds a
 * started image by program name.
 */
#include "emulator/scenario/scenario_result.h"

namespace emulator {
namespace {

struct EndName {
  ScenarioEnd end;
  const char* name;
};
// Both directions read this table. An end without a row prints as "unknown", which does not
// translate back.
constexpr EndName kEndNames[] = {
    {ScenarioEnd::HandedOver, "handed-over"},
    {ScenarioEnd::Reset, "reset"},
    {ScenarioEnd::Watchdog, "watchdog"},
    {ScenarioEnd::Hang, "hang"},
    {ScenarioEnd::AttemptLimit, "boot-attempt-limit"},
    {ScenarioEnd::NoBds, "no-bds"},
    {ScenarioEnd::BdsReturned, "bds-returned"},
    {ScenarioEnd::Crashed, "crashed"},
    {ScenarioEnd::TimedOut, "timed-out"},
};

}  // namespace

const char* ScenarioEndName(ScenarioEnd end) {
  for (const EndName& e : kEndNames)
    if (e.end == end) return e.name;
  return "unknown";
}

std::optional<ScenarioEnd> ScenarioEndFromName(std::string_view name) {
  for (const EndName& e : kEndNames)
    if (name == e.name) return e.end;
  return std::nullopt;
}

// The pointer leads into started_images, so it lasts only while that vector is unchanged.
const StartedImage* ScenarioBoot::Started(std::string_view program) const {
  for (const StartedImage& image : started_images)
    if (image.program == program) return &image;
  return nullptr;
}

}  // namespace emulator
