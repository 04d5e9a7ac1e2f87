// EFI_TIME arithmetic for the emulated real-time clock.
#pragma once

#include <cstdint>

#include "uefi/base_types.h"

namespace emulator {

constexpr INT16 EFI_UNSPECIFIED_TIMEZONE = 0x07FF;
constexpr UINT8 EFI_TIME_ADJUST_DAYLIGHT = 0x01;
constexpr UINT8 EFI_TIME_IN_DAYLIGHT = 0x02;

// Whether every field lies in the range UEFI gives it (year 1900-9999, a day
// that exists in its month, time zone -1440..1440 or unspecified, ...).
bool ValidEfiTime(const EFI_TIME& time);

// Seconds since 1900-01-01 00:00:00 of the date and time fields; time zone,
// daylight and nanoseconds are not part of it.
int64_t EfiTimeToSeconds(const EFI_TIME& time);
// The date and time fields for `seconds` since 1900-01-01; the other fields
// are left as they are.
void SecondsToEfiTime(int64_t seconds, EFI_TIME* time);

}  // namespace emulator
