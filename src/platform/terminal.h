// The controlling terminal (/dev/tty): the display and the keyboard. Never
// standard input or output. All calls are harmless when there is none.
#pragma once

#include <cstddef>
#include <string_view>

namespace filsift {

// Opens the controlling terminal when the program runs in its foreground;
// saves its settings. False when there is none (cron, CI, nohup, background).
bool TerminalOpen();
bool TerminalPresent();

// True when `fd` refers to the controlling terminal that TerminalOpen found.
bool TerminalIsFd(int fd);

// The terminal settings found at start, put back at every end and around a
// child; the run's mode: no canonical input, no echo, no signal keys.
void TerminalSetRunMode();
void TerminalRestoreSaved();

// Rows of the terminal (TIOCGWINSZ), 25 when unknown.
int TerminalRows();

// Writes bytes to the terminal; failures are ignored (the display is not a
// message channel).
void TerminalWrite(std::string_view bytes);

// Reads what is waiting, waiting at most `timeoutMs` (0: do not wait, -1:
// until a byte comes or a break signal is recorded). Returns the number of
// bytes read, 0 when none.
size_t TerminalRead(char* buffer, size_t size, int timeoutMs);

// The TERM setting allows cursor sequences (TERM set and not "dumb").
bool TerminalHasCursorControl();

}  // namespace filsift
