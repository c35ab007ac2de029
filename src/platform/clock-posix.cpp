// The clocks over clock_gettime, the nap over nanosleep.
#include "platform/clock.h"

#include <ctime>

namespace filsift {

int64_t LocalMsOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
         now.tv_nsec / 1000000;
}

int64_t SteadyMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t SteadyNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Nap(int64_t ns) {
  timespec span{};
  span.tv_sec = static_cast<time_t>(ns / 1000000000);
  span.tv_nsec = static_cast<long>(ns % 1000000000);
  (void)nanosleep(&span, nullptr);  // cut short by a signal (EINTR): the caller looks again
}

}  // namespace filsift
