/*
 * Turns a reset request into a boot ending and hands out a boot's named outputs as text.
 */
#include "emulator/runtime/boot_result.h"

#include "emulator/runtime/variable_dump.h"

namespace emulator {

BootEnd EndingForReset(const ResetRequest& request) {
  BootEnd ending;
  ending.reason = BootEndReason::Reset;
  ending.status = request.status;
  ending.reset_type = request.type;
  ending.details = NameText(request.text);
  return ending;
}

std::string BootResult::OutputText(const std::string& name) const {
  auto it = outputs.find(name);
  // Bytes are copied one for one, so embedded zeros stay in the string.
  return it == outputs.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

}  // namespace emulator
