// The emulator's device-path text services, which board and scenario files
// reach: text to path (and the path it made back to text), and raw path
// bytes to text.
//
// Input: | mode (1) | text or path bytes... |
//   mode bit 0: 0 text, one character per byte (as files hold it);
//               1 raw path bytes to text
//   mode bit 1: display-only form; bit 2: shortcuts allowed
#include <string>
#include <vector>

#include "emulator/devicepath/device_path_text.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint8_t mode = input.TakeByte();
  const bool displayOnly = (mode & 2) != 0;
  const bool shortcuts = (mode & 4) != 0;
  const std::vector<uint8_t> bytes = input.TakeRest();
  if ((mode & 1) == 0) {
    const std::u16string text(bytes.begin(), bytes.end());
    const auto path = emulator::TextToDevicePath(text);
    // A path the service made is well-formed, so it always has a text.
    if (path && !emulator::DevicePathToText(*path, displayOnly, shortcuts)) __builtin_trap();
    (void)emulator::TextToDeviceNode(text);
  } else {
    const auto text = emulator::DevicePathToText(bytes, displayOnly, shortcuts);
    if (text) (void)emulator::TextToDevicePath(*text);
    (void)emulator::DeviceNodeToText(bytes, displayOnly, shortcuts);
  }
  return 0;
}
