// Time of day and delays.
#pragma once

#include <cstdint>

namespace filsift {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The local time of day (the DOS get-time call).
TimeOfDay GetTimeOfDay();

// Sleeps for the given number of milliseconds; a signal does not cut it
// short, but a recorded break signal ends the sleep early.
void DelayMs(unsigned ms);

}  // namespace filsift
