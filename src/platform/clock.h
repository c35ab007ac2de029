// The system's clocks, and a nap that a signal may cut short.
#pragma once

#include <cstdint>

namespace filsift {

// The local time of day, in milliseconds since midnight (the DOS get-time
// call's reading).
int64_t LocalMsOfDay();

// Milliseconds of a steady clock since an arbitrary start, for short
// timeouts. It never jumps with the wall clock.
int64_t SteadyMs();
// The same clock in nanoseconds, for delays that must not end early.
int64_t SteadyNs();

// Sleeps for `ns` nanoseconds at most. A signal ends the nap at once
// (POSIX); on Windows, where a break is recorded on a thread of its own,
// a nap lasts 50 ms at most, so that the caller soon looks at it.
void Nap(int64_t ns);

}  // namespace filsift
