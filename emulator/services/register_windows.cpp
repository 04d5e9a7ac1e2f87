/*
 * Keeps every window as a byte vector keyed by its base address. Wider accesses are split into
 * bytes, low byte first, so one that crosses a window's end is decided byte by byte. A constructed
 * object is what Current returns until it is destroyed, and constructing a second one meanwhile
 * aborts.
 */
#include "emulator/services/register_windows.h"

#include <cstdlib>

namespace emulator {
namespace {

RegisterWindows* current = nullptr;

}  // namespace

RegisterWindows::RegisterWindows() {
  if (current != nullptr) std::abort();
  current = this;
}

RegisterWindows::~RegisterWindows() { current = nullptr; }

RegisterWindows* RegisterWindows::Current() { return current; }

// Adding the same base again replaces the old window and zeroes its contents.
void RegisterWindows::AddWindow(UINT64 base, UINT64 size) { windows_[base].assign(size, 0); }

void RegisterWindows::Write8(UINT64 address, UINT8 value) {
  // upper_bound gives the first window based above the address, so the one before it is the only
  // candidate.
  auto window = windows_.upper_bound(address);
  if (window == windows_.begin()) return;
  --window;
  if (address - window->first < window->second.size()) window->second[address - window->first] = value;
}

void RegisterWindows::Write16(UINT64 address, UINT16 value) {
  for (UINT64 i = 0; i < 2; ++i) Write8(address + i, static_cast<UINT8>(value >> (8 * i)));
}

void RegisterWindows::Write32(UINT64 address, UINT32 value) {
  for (UINT64 i = 0; i < 4; ++i) Write8(address + i, static_cast<UINT8>(value >> (8 * i)));
}

UINT8 RegisterWindows::Read8(UINT64 address) const {
  auto window = windows_.upper_bound(address);
  if (window == windows_.begin()) return 0xFF;
  --window;
  return address - window->first < window->second.size() ? window->second[address - window->first] : 0xFF;
}

UINT16 RegisterWindows::Read16(UINT64 address) const {
  return static_cast<UINT16>(Read8(address) | (Read8(address + 1) << 8));
}

UINT32 RegisterWindows::Read32(UINT64 address) const {
  return static_cast<UINT32>(Read16(address)) | (static_cast<UINT32>(Read16(address + 2)) << 16);
}

}  // namespace emulator
