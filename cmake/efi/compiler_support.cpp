// Memory routines the compiler may emit calls to in freestanding code. The
// firmware images link no C library, so each image carries these four.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  while (count-- != 0) *d++ = *s++;
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const auto* s = static_cast<const uint8_t*>(source);
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  while (count-- != 0) d[count] = s[count];
  return destination;
}

void* memset(void* buffer, int value, size_t count) {
  auto* d = static_cast<uint8_t*>(buffer);
  while (count-- != 0) *d++ = static_cast<uint8_t>(value);
  return buffer;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (; count != 0; --count, ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}

// Floating-point code is never used, but the linker wants this symbol when
// any object was compiled for the Windows target.
int _fltused = 0;
}
