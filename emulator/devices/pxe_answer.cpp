/*
 * Builds the two kinds of scripted network answer, each starting from the struct's defaults and
 * setting just the fields that kind needs.
 */
#include "emulator/devices/pxe_answer.h"

namespace emulator {

PxeAnswer PxeAnswer::NoServer(EFI_STATUS failure, UINT64 after) {
  PxeAnswer answer;
  answer.failure = failure;
  answer.discovery_time = after;
  return answer;
}

PxeAnswer PxeAnswer::Serve(std::string boot_file, std::vector<UINT8> image, bool ipv6, UINT64 after) {
  PxeAnswer answer;
  answer.served = true;
  answer.discovery_time = after;
  answer.boot_file = std::move(boot_file);
  answer.image = std::move(image);
  if (ipv6) {
    answer.server = {0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    answer.station = {0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00};
    answer.subnet = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // a /64
  } else {
    // Four of the sixteen bytes are given and initialization zeroes the rest, so code that copies
    // all sixteen reads defined values.
    answer.server = {192, 168, 0, 1};
    answer.station = {192, 168, 0, 100};
    answer.subnet = {255, 255, 255, 0};
  }
  return answer;
}

}  // namespace emulator
