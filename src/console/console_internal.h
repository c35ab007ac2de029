// Shared between the console's own files.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/clock.h"

namespace filsift {

// Keeps the screen picture up to date with bytes written to the terminal
// through standard output.
void EchoToScreen(std::string_view bytes);
// After a child ran on the terminal: nothing of the picture is known, the
// cursor is taken to be at column 1 of the bottom row.
void ScreenForget();

// The screen on a console whose cells are read and written in place
// (ScreenHasCells); screen.cpp turns to these instead of its picture.
bool ScreenHasCells();
void CellsStartColours(int& foreground, int& background);
void CellsWhere(int& x, int& y);
void CellsGotoXY(int x, int y);
// Characters, with the attribute when it is not null.
void CellsPut(int x, int y, const uint8_t* attribute, std::string_view s);
char CellsGetChar(int x, int y);
// False when there is no memory for the block.
bool CellsCopyBlock(int x1, int y1, int x2, int y2, int toX, int toY);
void CellsShowText(std::string_view text);
// After the run was stopped and continued: the run's mode again when a wait
// is in progress, and the screen picture forgotten.
void NoticeContinue();

// One step of a wait that a key may end: on a console that gives
// keystrokes, a wait of at most `ms` on its input that takes the keys it
// finds; elsewhere a delay of `ms`, after which the keyboard is looked at.
void AwaitKey(unsigned ms);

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
