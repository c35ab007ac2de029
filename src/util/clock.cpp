// The time of day and delays, over the system's clocks and its nap.
#include "util/clock.h"

#include "platform/clock.h"
#include "util/break.h"

namespace filsift {
namespace {

constexpr int64_t kMsPerDay = 86400LL * 1000;

TimeOfDay TimeOfDayAt(int64_t msOfDay) {
  TimeOfDay t;
  t.hour = static_cast<int>(msOfDay / 3600000);
  t.minute = static_cast<int>(msOfDay / 60000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.hundredths = static_cast<int>(msOfDay % 1000 / 10);
  return t;
}

}  // namespace

TimeOfDay GetTimeOfDay() { return TimeOfDayAt(LocalMsOfDay()); }

TimeOfDay GetSteadyTimeOfDay() { return TimeOfDayAt(SteadyMs() % kMsPerDay); }

void DelayMs(unsigned ms) {
  // Against a deadline, so that a nap a signal cut short is followed by
  // one for the rest.
  const int64_t end = SteadyNs() + static_cast<int64_t>(ms) * 1000000;
  while (!BreakPending()) {
    const int64_t left = end - SteadyNs();
    if (left <= 0) return;
    Nap(left);
  }
}

}  // namespace filsift
