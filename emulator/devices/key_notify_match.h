// Which arriving strokes a key notification registration asks for, the same
// for every text input device.
#pragma once

#include "uefi/protocols/simple_text_input.h"

namespace emulator {

// True when `key` has the registration's scan code and character, and the
// shift and toggle states the registration marks as valid.
bool KeyNotifyMatches(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& key);

}  // namespace emulator
