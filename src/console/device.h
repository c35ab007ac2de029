// What the console needs of the platform, as a table of functions: the
// terminal, the steady clock, the time of day and the delay. The program
// uses the real ones; tests put in fakes to drive the console without a
// terminal and to calibrate without waiting a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console_io.h"
#include "util/clock.h"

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

  // A console that is more than a stream of bytes (the Windows console) also
  // gives these; they stay null for a terminal, whose bytes the console
  // decodes and whose screen it keeps a picture of. With them the screen is
  // the console's own cells, read and written in place.
  size_t (*readKeys)(ConsoleKey* keys, size_t max, int timeoutMs);  // keystrokes, not bytes
  bool (*cursorAt)(int& x, int& y);  // the display's cursor, 1-based
  bool (*gotoXY)(int x, int y);
  bool (*readCell)(int x, int y, char& c, uint8_t& attribute);
  bool (*writeCells)(int x, int y, const char* chars, const uint8_t* attributes, int count);
  bool (*attributeAtCursor)(uint8_t& attribute);
  bool (*setCursor)(CursorLook look);      // the cursor's shape
  bool (*tone)(unsigned hz, unsigned ms);  // a tone of the speaker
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
