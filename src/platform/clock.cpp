/*
 * Gives the time and date as text in local time, from the system clock or from the moment
 * clock_fix pins until clock_release.
 */
#include "platform/clock.h"

namespace {
bool g_fixed = false;
std::time_t g_when = 0;

std::string format(const char* fmt) {
  std::time_t t = g_fixed ? g_when : std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
}  // namespace

std::string time_text() { return format("%H:%M:%S"); }
std::string date_text() { return format("%m-%d-%Y"); }
void clock_fix(std::time_t when) {
  g_fixed = true;
  g_when = when;
}
void clock_release() { g_fixed = false; }
