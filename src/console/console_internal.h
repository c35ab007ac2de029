// Shared between the console's own files.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace filsift {

// Keeps the screen picture up to date with bytes written to the terminal
// through standard output.
void EchoToScreen(std::string_view bytes);
// After a child ran on the terminal: nothing of the picture is known, the
// cursor is taken to be at column 1 of the bottom row.
void ScreenForget();

// After the run was stopped and continued: the run's mode again when a wait
// is in progress, and the screen picture forgotten.
void NoticeContinue();

// Module state back to its start values.
void ResetKeyboardState();
void ResetTimingState();
void ResetScreenState();

// The count of hundredths of a second since midnight, in 32-bit arithmetic.
int32_t HundredthsOfDay(const TimeOfDay& t);
// The delay factor for a one-second delay measured from t1 to t2
// (hundredths of the day): rounded to whole seconds, halves away from zero,
// across midnight, at least 1 and at most 255.
uint8_t DelayFactorFrom(int32_t t1, int32_t t2);

}  // namespace filsift
