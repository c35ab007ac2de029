// The time of day and delays, over the system's clocks.
#pragma once

#include <cstdint>

namespace filsift {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The local time of day (the DOS get-time call).
TimeOfDay GetTimeOfDay();

// A steady clock in the same form: the time since an arbitrary start, taken
// modulo one day. It never jumps with the wall clock (a daylight-saving
// change or a clock set during the delay calibration would otherwise give
// every delay a huge factor).
TimeOfDay GetSteadyTimeOfDay();

// Sleeps for the given number of milliseconds; a signal does not cut it
// short, but a recorded break signal ends the sleep early.
void DelayMs(unsigned ms);

}  // namespace filsift
