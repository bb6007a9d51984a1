/*
 * Gives local time and date as text, from the system clock or from a moment held by clock_fix
 * until clock_release.
 */
#include "platform/runtime/clock.h"

#include <ctime>

namespace {
struct ClockState {
  bool fixed = false;  // tests: the time is when, not the time of day
  std::time_t when = 0;
};
ClockState g_clock;

std::string format(const char* fmt) {
  std::time_t t = g_clock.fixed ? g_clock.when : std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The longer format needs 11 bytes with its terminator, so strftime has room.
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
}  // namespace

std::string time_text() { return format("%H:%M:%S"); }
std::string date_text() { return format("%m-%d-%Y"); }
void clock_fix(std::time_t when) { g_clock = ClockState{.fixed = true, .when = when}; }
void clock_release() { g_clock = ClockState{}; }
