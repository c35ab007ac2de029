// Sound, delays and the delay calibration.
#include "console/console.h"
#include "console/console_internal.h"
#include "console/device.h"
#include "util/break.h"

namespace filsift {
namespace {

// 0 until the first delay calibrates it.
uint8_t delayFactor = 0;
unsigned dosMajorVersion = 0;

constexpr int32_t kHundredthsPerDay = 8640000;

void Delay(unsigned ms) {
  Device().delay(ms);
  PollBreak();
}

}  // namespace

void ResetTimingState() {
  delayFactor = 0;
  dosMajorVersion = 0;
}

void TimingStartup() {
  // The calibration takes a second; it runs when a delay is first needed.
  dosMajorVersion = 5;
}

unsigned DosMajorVersion() { return dosMajorVersion; }

int32_t HundredthsOfDay(const TimeOfDay& t) {
  return static_cast<int32_t>(t.hour) * 360000 + static_cast<int32_t>(t.minute) * 6000 +
         static_cast<int32_t>(t.second) * 100 + static_cast<int32_t>(t.hundredths);
}

uint8_t DelayFactorFrom(int32_t t1, int32_t t2) {
  int32_t d = t2 - t1;
  if (d < 0) d += kHundredthsPerDay;  // midnight passed
  // Two times of one day (0 to 8639999) leave d at 0 or more.
  d = (d + 50) / 100;
  if (d < 1) d = 1;
  if (d > 255) d = 255;
  return static_cast<uint8_t>(d);
}

uint8_t CalibrateDelay() {
  ConsoleDevice& dev = Device();
  int32_t t1 = HundredthsOfDay(dev.timeOfDay());
  dev.delay(1000);
  int32_t t2 = HundredthsOfDay(dev.timeOfDay());
  return DelayFactorFrom(t1, t2);
}

uint8_t DelayFactor() {
  if (delayFactor == 0) delayFactor = CalibrateDelay();
  return delayFactor;
}

void Beep() {
  // Without a terminal there is nobody to hear it: it takes no time.
  if (!Device().present()) return;
  unsigned factor = DelayFactor();
  auto first = static_cast<uint16_t>(factor * 20), second = static_cast<uint16_t>(factor * 15);
  ConsoleDevice& dev = Device();
  // A speaker's two tones where the console has them (each takes its time).
  if (dev.tone != nullptr && dev.tone(820, first)) {
    (void)dev.tone(600, second);  // the first one sounded: so does this one
    PollBreak();
    return;
  }
  // The terminal has one sound, the bell; it stands for both tones, whose
  // lengths are still waited.
  dev.write("\a");
  Delay(first);
  Delay(second);
}

void WaitKeyOrTimeout(unsigned ms) {
  // Without a terminal no key can cut the wait short, and nobody waits for
  // it to run out: it ends at once, as if the time had passed.
  if (!Device().present()) {
    KeyWaiting();
    return;
  }
  BeginKeyWait();
  unsigned steps = static_cast<uint16_t>(ms) / 10;
  for (unsigned i = 0;; ++i) {
    if (KeyWaiting()) break;
    if (i >= steps) break;
    // Each step waits on the console's input where there is one, and ends
    // early when a key comes.
    AwaitKey(static_cast<uint16_t>(DelayFactor() * 10));
    PollBreak();
  }
  EndKeyWait();
}

}  // namespace filsift
