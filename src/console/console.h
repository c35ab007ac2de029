// The console: the text screen, the keyboard, sound, delays and the break
// state, over the controlling terminal. With no terminal, screen writes go
// nowhere, no key is ever waiting (but a Ctrl-C typed at the terminal), a
// key read returns at once as if a key other than Escape had been typed, and
// neither a timed wait nor a tone takes any time.
//
// The program itself calls the start-ups, the break state, the screen echo,
// the cursor calls, ScreenWhereY, ReadScreenText, WriteScreenText,
// WriteScreenLine, the keyboard calls, Beep, WaitKeyOrTimeout and
// DosMajorVersion. Through them it reaches the rest: WriteScreenText and
// WriteScreenLine take the positions (ScreenWhereX, ScreenGotoXY,
// ScreenRows), MakeAttribute and PutText, and on the bottom row
// ScrollScreenUp, which moves the screen with CopyScreenBlock (the error
// line shows when that copy fails) and blanks the last row with PutChars;
// ReadScreenText reads GetChar; Beep and WaitKeyOrTimeout take
// DelayFactor, which runs CalibrateDelay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace filsift {

// --- Start-up and the break state -----------------------------------------

// Opens the terminal (when there is one in the foreground) and saves its
// settings as the break state found at start.
void KeyboardStartup();
// Records DosMajorVersion; the delay calibration runs when a delay is first
// needed.
void TimingStartup();
// Records the screen state; a picture of the terminal with every cell
// unknown, the cursor at column 1 of the bottom row.
void ScreenStartup();

// The terminal is in the run's mode (Ctrl-C reads as key 3) only while a key
// is awaited (ReadKeyCode with no key waiting, WaitKeyOrTimeout); this puts
// back the settings found before the wait, at any end. Safe to call
// repeatedly; nothing happens outside a wait.
void RestoreBreakState();

// A key wait: the terminal is in the run's mode from the first begin to the
// matching end (waits nest), and its settings go back at that end. A
// caller that shows a prompt begins the wait before the prompt, so that a
// key typed at once is read, not echoed. Without a terminal, nothing
// happens.
void BeginKeyWait();
void EndKeyWait();

// A child ran with the terminal: what the screen shows is no longer known.
void ChildHadTerminal();

// When standard output is the terminal, the function that keeps the screen
// picture up to date with what is written there; else nullptr.
using ScreenEcho = void (*)(std::string_view);
ScreenEcho ScreenEchoForStdOut();

// --- Text screen -----------------------------------------------------------

// Character a cell that the program did not write reads as.
inline constexpr char kUnknownCell = '\0';

void CursorHide();
void CursorShow();
void CursorRestore();
void ScreenGotoXY(int x, int y);
int ScreenWhereX();
int ScreenWhereY();
int ScreenRows();
uint8_t MakeAttribute(int foreground, int background);
void PutText(int x, int y, uint8_t attribute, std::string_view s);
void PutChars(int x, int y, std::string_view s);
char GetChar(int x, int y);
void CopyScreenBlock(int x1, int y1, int x2, int y2, int toX, int toY);
void ScrollScreenUp(int x1, int y1, int x2, int y2);
void WriteScreenText(std::string_view s);
void WriteScreenLine(std::string_view s);
std::string ReadScreenText(int first, int last, int row);
void ShowScreenError(std::string_view message);

// --- Keyboard, sound and timing -------------------------------------------

inline constexpr int kKeyCtrlC = 3;
inline constexpr int kKeyEscape = 27;

bool KeyWaiting();
int ReadKeyCode();
void FlushKeyboard();
void Beep();
void WaitKeyOrTimeout(unsigned ms);
uint8_t CalibrateDelay();
uint8_t DelayFactor();
unsigned DosMajorVersion();

}  // namespace filsift
