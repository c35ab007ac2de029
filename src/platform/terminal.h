// The controlling terminal (/dev/tty): the display and the keyboard. Never
// standard input or output. All calls are harmless when there is none.
#pragma once

#include <cstddef>
#include <string_view>

namespace filsift {

// Opens the controlling terminal when the program runs in its foreground;
// saves its settings. False when there is none (cron, CI, background),
// under nohup (hang-up ignored), whose run is meant to outlive the terminal,
// and when standard output goes into a pipe, whose reader (a pager) may own
// the terminal.
bool TerminalOpen();
// True while the terminal is open; it is given up when it hangs up.
bool TerminalPresent();

// True when standard output is the controlling terminal that TerminalOpen
// found (not merely some terminal).
bool StdOutIsTerminal();
// True when standard output is a terminal, the controlling one or any other
// (a background run writes to it too).
bool StdOutIsAnyTerminal();

// The run's mode for a key wait: no canonical input, no echo, no signal
// keys, so that Ctrl-C reads as a key. Setting it saves the settings in
// force; TerminalRestoreSaved puts them back (also at every end). Both may
// be called any number of times, in any order; setting it again while it is
// in force (after a stop) keeps the settings saved first. The run's mode is
// only set while the program is in the terminal's foreground. Outside it,
// TerminalRead reads nothing.
void TerminalSetRunMode();
void TerminalRestoreSaved();

// Rows of the terminal (TIOCGWINSZ), 25 when unknown; asked on every call,
// so that a resize is seen.
int TerminalRows();

// True when a line feed written to the terminal also returns to column 1
// (output post-processing maps NL to CR NL).
bool TerminalLineFeedReturns();

// Writes bytes to the terminal; failures are ignored (the display is not a
// message channel). Nothing is written while the program is not in the
// terminal's foreground, and a terminal whose output is held (Ctrl-S) does
// not hold the program for more than about a second.
void TerminalWrite(std::string_view bytes);

// Reads what is waiting, waiting at most `timeoutMs` (0: do not wait, -1:
// until a byte comes or a break signal is recorded). Returns the number of
// bytes read, 0 when none.
size_t TerminalRead(char* buffer, size_t size, int timeoutMs);

// The TERM setting allows cursor sequences (TERM set and not "dumb").
bool TerminalHasCursorControl();

}  // namespace filsift
