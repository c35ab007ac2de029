#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/fake_device.h"

namespace filsift {
namespace {

using testing::FakeConsoleScope;

TimeOfDay At(int h, int m, int s, int hs) { return TimeOfDay{h, m, s, hs}; }

struct CalibrationCase {
  const char* name;
  TimeOfDay t1, t2;
  int factor;
};
void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }  // a case shows as its name

// The difference in hundredths is rounded to whole seconds and kept within 1 to 255: 149 gives 1,
// 150 gives 2 and 30 is raised to 1. Past midnight a day is added: 23:59:59.50 to 0:00:01.00 is
// 100 - 8639950 + 8640000 = 150, so 2.
const CalibrationCase kCalibrations[] = {
    {"one_second", At(10, 0, 0, 0), At(10, 0, 1, 0), 1},
    {"d149", At(10, 0, 0, 0), At(10, 0, 1, 49), 1},
    {"d150_half_rounds_up", At(10, 0, 0, 0), At(10, 0, 1, 50), 2},
    {"d250", At(10, 0, 0, 0), At(10, 0, 2, 50), 3},
    {"d30_too_fast", At(10, 0, 0, 0), At(10, 0, 0, 30), 1},
    {"d0", At(10, 0, 0, 0), At(10, 0, 0, 0), 1},
    {"minute_change", At(10, 0, 59, 80), At(10, 1, 1, 30), 2},
    {"hour_change", At(10, 59, 59, 0), At(11, 0, 0, 0), 1},
    {"midnight", At(23, 59, 59, 50), At(0, 0, 1, 0), 2},
    {"midnight_long", At(23, 59, 58, 0), At(0, 0, 2, 49), 4},
    {"largest_8_bit", At(10, 0, 0, 0), At(10, 4, 15, 49), 255},
    {"too_long_for_8_bits", At(10, 0, 0, 0), At(10, 10, 0, 0), 255},
};

class CalibrationTest : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationTest, RoundsTheMeasuredSecond) {
  FakeConsoleScope scope;
  // The first reading is taken before the delay and the second after it.
  scope.console.times = {GetParam().t1, GetParam().t2};
  EXPECT_EQ(CalibrateDelay(), GetParam().factor);
  EXPECT_EQ(scope.console.delays, std::vector<unsigned>{1000});
}

INSTANTIATE_TEST_SUITE_P(Timing, CalibrationTest, ::testing::ValuesIn(kCalibrations),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Timing, HundredthsOfDay) {
  EXPECT_EQ(HundredthsOfDay(At(23, 59, 59, 99)), 8639999);
  EXPECT_EQ(HundredthsOfDay(At(0, 0, 0, 0)), 0);
  // One hundredth across midnight rounds to 0 and is raised to 1.
  EXPECT_EQ(DelayFactorFrom(8639999, 0), 1);
}

TEST(Timing, StartupRecordsTheVersionWithoutCalibrating) {
  FakeConsoleScope scope;
  TimingStartup();
  EXPECT_EQ(DosMajorVersion(), 5u);
  EXPECT_TRUE(scope.console.delays.empty());
  // No clock reading was used up, so the calibration did not even begin.
  EXPECT_EQ(scope.console.timeIndex, 0u);
}

TEST(Timing, CalibratesOnceWhenADelayIsFirstNeeded) {
  FakeConsoleScope scope;
  scope.console.times = {At(1, 0, 0, 0), At(1, 0, 2, 0)};
  EXPECT_EQ(DelayFactor(), 2);
  // A second calibration would give 9 from these readings; the factor must stay at 2.
  scope.console.times = {At(1, 0, 0, 0), At(1, 0, 9, 0)};
  EXPECT_EQ(DelayFactor(), 2);
  EXPECT_EQ(scope.console.delays.size(), 1u);
}

struct WaitCase {
  const char* name;
  unsigned ms;
  // Counts every delay, the calibration included, which is why the cases below write 1 + the
  // number of steps.
  size_t keyAfterDelay;  // 0: no key
  size_t steps;          // delay steps made (besides the calibration)
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }  // a case shows as its name

// A wait makes ms / 10 steps and drops the remainder, so 9 makes none and 25 makes two. A key in
// the last step gives the same count as a wait that runs out; only the key left for the caller
// tells them apart.
const WaitCase kWaits[] = {
    {"zero", 0, 0, 0},
    {"below_ten", 9, 0, 0},
    {"ten", 10, 0, 1},
    {"remainder_dropped", 25, 0, 2},
    {"six_seconds", 6000, 0, 600},
    {"four_seconds", 4000, 0, 400},
    {"key_after_five_steps", 6000, 1 + 5, 5},
    {"key_in_last_step", 100, 1 + 10, 10},
};

class WaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitTest, StepsOfTenMillisecondsTimesTheFactor) {
  FakeConsoleScope scope;
  scope.console.times = {At(1, 0, 0, 0), At(1, 0, 2, 0)};  // factor 2
  scope.console.keyAfterDelay = GetParam().keyAfterDelay;
  WaitKeyOrTimeout(GetParam().ms);
  std::vector<unsigned> steps = scope.console.delays;
  // A wait without steps never asks for the factor, so there is no calibration to remove.
  if (!steps.empty()) {
    EXPECT_EQ(steps.front(), 1000u);  // the calibration
    steps.erase(steps.begin());
  }
  // A step is 10 ms times the factor 2.
  EXPECT_EQ(steps, std::vector<unsigned>(GetParam().steps, 20u));
  if (GetParam().keyAfterDelay != 0) {
    // The key ended the wait and is still there for the caller.
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeyCode(), 'k');
  }
}

INSTANTIATE_TEST_SUITE_P(Timing, WaitTest, ::testing::ValuesIn(kWaits),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Timing, WaitWithAKeyAlreadyThereReturnsAtOnce) {
  FakeConsoleScope scope;
  scope.console.input = {"y"};
  WaitKeyOrTimeout(6000);
  // The key is looked for before the first step, so not even the calibration runs.
  EXPECT_TRUE(scope.console.delays.empty());
  EXPECT_EQ(ReadKeyCode(), 'y');
}

// A console that gives keystrokes (Windows) is waited on rather than slept
// in: each step is a wait on its input of the step's length, and the key
// that comes in one ends the wait and stays for the caller.
std::vector<int> keyWaits;  // the timeout of every wait on the input
size_t keyInWait = 0;       // the wait (counted from 1) in which a key comes

TEST(Timing, AConsoleThatGivesKeystrokesIsWaitedOnNotSleptIn) {
  for (size_t key : {size_t{0}, size_t{5}}) {
    SCOPED_TRACE(key == 0 ? "no key" : "a key in the fifth step");
    FakeConsoleScope scope;
    scope.console.times = {At(1, 0, 0, 0), At(1, 0, 2, 0)};  // factor 2
    ConsoleDevice d = Device();
    d.readKeys = [](ConsoleKey* keys, size_t max, int timeoutMs) -> size_t {
      if (timeoutMs == 0) return 0;
      keyWaits.push_back(timeoutMs);
      if (max == 0 || keyWaits.size() != keyInWait) return 0;
      keys[0] = ConsoleKey{'k', 0x25};
      return 1;
    };
    UseConsoleDevice(d);
    keyWaits.clear();
    keyInWait = key;
    WaitKeyOrTimeout(100);
    EXPECT_EQ(scope.console.delays, std::vector<unsigned>{1000});  // the calibration alone
    EXPECT_EQ(keyWaits, std::vector<int>(key == 0 ? 10 : key, 20));
    EXPECT_EQ(KeyWaiting(), key != 0);
    if (key != 0) {
      EXPECT_EQ(ReadKeyCode(), 'k');
    }
  }
}

// Nobody at a terminal: neither a wait nor a tone takes any time, and the
// delay is not even calibrated.
TEST(Timing, WaitWithoutTerminalTakesNoTime) {
  FakeConsoleScope scope(/*present=*/false);
  scope.console.times = {At(1, 0, 0, 0), At(1, 0, 1, 0)};
  for (unsigned ms : {3000u, 4000u, 6000u}) WaitKeyOrTimeout(ms);
  EXPECT_TRUE(scope.console.delays.empty());
  EXPECT_EQ(scope.console.now, 0);
  EXPECT_FALSE(KeyWaiting());
}

TEST(Timing, BeepRingsTheBellAndWaitsBothTones) {
  FakeConsoleScope scope;
  scope.console.times = {At(1, 0, 0, 0), At(1, 0, 3, 0)};  // factor 3
  Beep();
  EXPECT_EQ(scope.console.written, "\a");
  // The calibration, then 3 * 20 and 3 * 15 for the two tones.
  EXPECT_EQ(scope.console.delays, (std::vector<unsigned>{1000, 60, 45}));
}

TEST(Timing, BeepWithoutTerminalTakesNoTime) {
  FakeConsoleScope scope(/*present=*/false);
  // The readings are there for a calibration that must not happen; it would show as a delay of
  // 1000.
  scope.console.times = {At(1, 0, 0, 0), At(1, 0, 1, 0)};
  Beep();
  EXPECT_EQ(scope.console.written, "");
  EXPECT_TRUE(scope.console.delays.empty());
}

}  // namespace
}  // namespace filsift
