/*
 * Holds the single function table through which the console reaches the platform. It is filled
 * with the real functions on first use and can be replaced as a whole.
 */
#include "console/device.h"

#include "console/console_internal.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace filsift {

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
  // Otherwise these stay null from the value-initialisation above; Pump, for one, tests readKeys
  // for null to choose between keystrokes and byte decoding.
  if (ConsoleIsPcLike()) {
    d.readKeys = ConsoleReadKeys;
    d.cursorAt = ConsoleCursorAt;
    d.gotoXY = ConsoleGotoXY;
    d.readCell = ConsoleReadCell;
    d.writeCells = ConsoleWriteCells;
    d.attributeAtCursor = ConsoleAttributeAtCursor;
    d.setCursor = ConsoleSetCursor;
    d.tone = ConsoleTone;
  }
  return d;
}

ConsoleDevice& Device() {
  static ConsoleDevice device = RealConsoleDevice();
  return device;
}

void UseConsoleDevice(const ConsoleDevice& device) {
  Device() = device;
  // Keys typed ahead and the wait depth belong to the former device and must not carry over.
  ResetKeyboardState();
  ResetTimingState();
  ResetScreenState();
}

}  // namespace filsift
