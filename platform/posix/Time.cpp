// Clocks and the conversion of file times to local day-count times.
#include "platform/Platform.h"

#include <time.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1899-12-30, where day-count times begin, to 1970-01-01.
constexpr int64_t kDayCountEpoch = 25569;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The proleptic Gregorian year of a day number counted from 1970-01-01 (the usual
// era-based civil-from-days arithmetic; exact for every 64-bit second count we see).
int64_t YearOfDay(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Local broken-down time of `t`. tzset first: localtime_r alone may keep a time
// zone read long ago, and TZ can change under a running program.
bool Local(time_t t, struct tm& out) {
  tzset();
  return localtime_r(&t, &out) != nullptr;
}

// The offset of local time at `now`, looked up at most once a second (and again
// when TZ changes): each look-up makes the C library check the time-zone file,
// which a log written every few microseconds cannot afford.
int64_t CachedOffset(time_t now) {
  static std::mutex lock;
  static time_t second = 0;
  static int64_t offset = 0;
  static std::string zone;
  static bool known = false;
  const char* tz = std::getenv("TZ");
  std::lock_guard<std::mutex> guard(lock);
  if (!known || second != now || zone != (tz ? tz : "")) {
    struct tm tm;
    offset = Local(now, tm) ? tm.tm_gmtoff : 0;
    second = now;
    zone = tz ? tz : "";
    known = true;
  }
  return offset;
}

}  // namespace

int64_t UtcOffsetNow() {
  struct tm tm;
  if (!Local(time(nullptr), tm)) return 0;
  return tm.tm_gmtoff;
}

double FileTimeToDayCount(int64_t fileTime, int64_t utcOffsetSeconds) {
  int64_t local = FloorDiv(fileTime, 1000000000) + utcOffsetSeconds;
  int64_t day = FloorDiv(local, kSecondsPerDay);
  int64_t year = YearOfDay(day);
  if (year < 1980 || year > 2107) return NowDayCount();
  int64_t second = (local - day * kSecondsPerDay) & ~int64_t{1};  // DOS keeps two-second steps
  return static_cast<double>(day + kDayCountEpoch) + static_cast<double>(second) / kSecondsPerDay;
}

double NowDayCount() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm tm;
  int64_t offset = Local(now.tv_sec, tm) ? tm.tm_gmtoff : 0;
  int64_t local = static_cast<int64_t>(now.tv_sec) + offset;
  int64_t day = FloorDiv(local, kSecondsPerDay);
  int64_t ms = (local - day * kSecondsPerDay) * 1000 + now.tv_nsec / 1000000;
  return static_cast<double>(day + kDayCountEpoch) + static_cast<double>(ms) / (kSecondsPerDay * 1000);
}

LocalTime NowLocal() {
  time_t now = time(nullptr);
  time_t local = now + static_cast<time_t>(CachedOffset(now));
  struct tm tm {};
  gmtime_r(&local, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

uint64_t TickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace platform
