/*
 * Checks EFI_TIME values and converts their date and time to and from seconds since 1900. Both
 * conversions go through day numbers relative to 1970, shifted by kEpochDays1900. Neither
 * validates its input; that is left to ValidEfiTime.
 */
#include "emulator/runtime/efi_time.h"

namespace emulator {
namespace {

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day last: 2000-02-29 becomes day 365 of year
  // 1999 and gives 11016.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing. The last term keeps the final day of an era, 146096,
  // in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp + (mp < 10 ? 3 : -9);
  *y = yoe + era * 400 + (*m <= 2);
}

// This is -25567, as 1900 lies before 1970.
const int64_t kEpochDays1900 = DaysFromCivil(1900, 1, 1);

}  // namespace

bool ValidEfiTime(const EFI_TIME& t) {
  if (t.Year < 1900 || t.Year > 9999 || t.Month < 1 || t.Month > 12) return false;
  // The month has to be checked first, since DaysInMonth uses it as an array index.
  if (t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month)) return false;
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 59 || t.Nanosecond > 999999999) return false;
  // The unspecified value, 2047, lies outside the range and needs its own test.
  if (t.TimeZone != EFI_UNSPECIFIED_TIMEZONE && (t.TimeZone < -1440 || t.TimeZone > 1440)) return false;
  return (t.Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) == 0;
}

int64_t EfiTimeToSeconds(const EFI_TIME& t) {
  const int64_t days = DaysFromCivil(t.Year, t.Month, t.Day) - kEpochDays1900;
  return days * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

void SecondsToEfiTime(int64_t seconds, EFI_TIME* t) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  // Division truncates toward zero: -1 gives day 0, rest -1, which becomes day -1 at 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t y, m, d;
  CivilFromDays(days + kEpochDays1900, &y, &m, &d);
  t->Year = static_cast<UINT16>(y);
  t->Month = static_cast<UINT8>(m);
  t->Day = static_cast<UINT8>(d);
  t->Hour = static_cast<UINT8>(rest / 3600);
  t->Minute = static_cast<UINT8>(rest / 60 % 60);
  t->Second = static_cast<UINT8>(rest % 60);
}

}  // namespace emulator
