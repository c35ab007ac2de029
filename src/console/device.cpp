/*
 * Fills the console's function table from the platform layer and keeps the one table in use, which
 * callers reach through Device(). Swapping the table also resets keyboard, timing and screen
 * state.
 */
#include "console/device.h"

#include "console/console_internal.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "util/clock.h"

namespace filsift {
namespace {

// The speaker's tone where the console has one; where the system cannot
// sound it, its time passes all the same.
bool SoundTone(unsigned hz, unsigned ms) {
  // With kSilent, a 200 ms tone still costs DelayMs(200) and reports true; kNoTones reports false
  // with no delay made here.
  switch (ConsoleTone(hz, ms)) {
    case ToneResult::kNoTones:
      return false;
    case ToneResult::kSilent:
      DelayMs(ms);
      return true;
    case ToneResult::kSounded:
      return true;
  }
  return false;
}

}  // namespace

ConsoleDevice RealConsoleDevice() {
  ConsoleDevice d{};
  d.open = TerminalOpen;
  d.present = TerminalPresent;
  d.rows = TerminalRows;
  d.cursorControl = TerminalHasCursorControl;
  d.lineFeedReturns = TerminalLineFeedReturns;
  d.setRunMode = TerminalSetRunMode;
  d.restoreSaved = TerminalRestoreSaved;
  d.typedInterrupt = TakeTypedInterrupt;
  d.write = TerminalWrite;
  d.read = TerminalRead;
  d.nowMs = SteadyMs;
  d.timeOfDay = GetSteadyTimeOfDay;
  d.delay = DelayMs;
  // Otherwise these stay null from the d{} above, and callers test for that: Pump decodes bytes
  // when readKeys is null.
  if (ConsoleIsPcLike()) {
    d.readKeys = ConsoleReadKeys;
    d.cursorAt = ConsoleCursorAt;
    d.gotoXY = ConsoleGotoXY;
    d.readCell = ConsoleReadCell;
    d.writeCells = ConsoleWriteCells;
    d.attributeAtCursor = ConsoleAttributeAtCursor;
    d.setCursor = ConsoleSetCursor;
    d.tone = SoundTone;
  }
  return d;
}

ConsoleDevice& Device() {
  static ConsoleDevice device = RealConsoleDevice();
  return device;
}

void UseConsoleDevice(const ConsoleDevice& device) {
  // Overwrites the table in place, so references already obtained from Device() see the new
  // functions.
  Device() = device;
  ResetKeyboardState();
  ResetTimingState();
  ResetScreenState();
}

}  // namespace filsift
