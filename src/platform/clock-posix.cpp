// Time of day and delays over clock_gettime and nanosleep.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include "platform/signals.h"

namespace filsift {
namespace {

TimeOfDay FromDayNanos(int64_t secondsOfDay, long nanos) {
  TimeOfDay t;
  t.hour = static_cast<int>(secondsOfDay / 3600);
  t.minute = static_cast<int>(secondsOfDay / 60 % 60);
  t.second = static_cast<int>(secondsOfDay % 60);
  t.hundredths = static_cast<int>(nanos / 10000000L);
  return t;
}

}  // namespace

TimeOfDay GetTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return FromDayNanos(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, now.tv_nsec);
}

TimeOfDay GetSteadyTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return FromDayNanos(static_cast<int64_t>(now.tv_sec) % 86400, now.tv_nsec);
}

int64_t SteadyMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void DelayMs(unsigned ms) {
  timespec left{};
  left.tv_sec = static_cast<time_t>(ms / 1000);
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (PendingSignal() == 0) {
    timespec rest{};
    if (nanosleep(&left, &rest) == 0) return;
    if (errno != EINTR) return;
    left = rest;
  }
}

}  // namespace filsift
