// MeasureTemplate over a template from the input: the formatted area's
// length byte, the strings and the double zero, all inside the template's
// bytes (the exact size of its heap buffer here).
//
// Input: | template bytes... |
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "smbios/structure_builder.h"
#include "smbios/template_publication.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::vector<uint8_t> bytes = input.TakeRest();
  UINTN measured = 0;
  if (platformdata::MeasureTemplate(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &measured)) {
    // A measured template is whole: it ends in a double zero inside its bytes.
    if (measured < 2 || measured > bytes.size() || measured > platformdata::kSmbiosWorkBufferSize ||
        bytes[measured - 1] != 0 || bytes[measured - 2] != 0)
      __builtin_trap();
  }
  return 0;
}
