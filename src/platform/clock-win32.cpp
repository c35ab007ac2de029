// Time of day and delays over the Win32 clocks.
#include "platform/win32_internal.h"

#include "platform/clock.h"

#include "platform/signals.h"

namespace filsift {

TimeOfDay GetTimeOfDay() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  TimeOfDay t;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.hundredths = st.wMilliseconds / 10;
  return t;
}

int64_t SteadyMs() { return static_cast<int64_t>(::GetTickCount64()); }

TimeOfDay GetSteadyTimeOfDay() {
  int64_t ms = SteadyMs() % (86400LL * 1000);
  TimeOfDay t;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms % 1000 / 10);
  return t;
}

void DelayMs(unsigned ms) {
  // In slices, so that a recorded break ends the sleep early.
  int64_t end = SteadyMs() + ms;
  while (PendingSignal() == 0) {
    int64_t left = end - SteadyMs();
    if (left <= 0) return;
    ::Sleep(static_cast<DWORD>(left < 50 ? left : 50));
  }
}

}  // namespace filsift
