// The clocks and the nap over Win32.
#include "platform/win32_internal.h"

#include "platform/clock.h"

namespace filsift {
namespace {

// The longest nap: a break arrives on the console handler's thread, and
// no Sleep ends for it.
constexpr int64_t kNapSliceMs = 50;

}  // namespace

int64_t LocalMsOfDay() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return ((static_cast<int64_t>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
}

int64_t SteadyMs() { return static_cast<int64_t>(GetTickCount64()); }

int64_t SteadyNs() { return SteadyMs() * 1000000; }

void Nap(int64_t ns) {
  int64_t ms = (ns + 999999) / 1000000;
  Sleep(static_cast<DWORD>(ms < kNapSliceMs ? ms : kNapSliceMs));
}

}  // namespace filsift
