// What the console needs of the platform, as a table of functions: the
// terminal, the steady clock, the time of day and the delay. The program
// uses the real ones; tests put in fakes to drive the console without a
// terminal and to calibrate without waiting a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace filsift {

struct ConsoleDevice {
  bool (*open)();              // find the terminal (start-up)
  bool (*present)();           // a terminal is there
  int (*rows)();               // its height
  bool (*cursorControl)();     // cursor sequences may be sent
  bool (*lineFeedReturns)();   // LF also returns to column 1
  void (*setRunMode)();        // break state: the run's mode, for a key wait
  void (*restoreSaved)();      // break state: as found before the wait
  bool (*typedInterrupt)();    // once after Ctrl-C was typed outside a wait
  void (*write)(std::string_view bytes);
  size_t (*read)(char* buffer, size_t size, int timeoutMs);
  int64_t (*nowMs)();          // steady milliseconds
  TimeOfDay (*timeOfDay)();    // the clock the calibration reads
  void (*delay)(unsigned ms);
};

// The device in use.
ConsoleDevice& Device();
// The real terminal and clocks.
ConsoleDevice RealConsoleDevice();

// Puts a device in place and resets the console's own state (no scan code
// pending, nothing typed ahead, the delay not yet calibrated, the screen
// picture unknown with the cursor at column 1 of the bottom row).
void UseConsoleDevice(const ConsoleDevice& device);

}  // namespace filsift
