// What a PC-like console gives beyond a stream of bytes: keystrokes with
// their scan codes, its cells and cursor read back, the cursor's shape, and
// tones. The Windows console has them all; a POSIX terminal has none of
// them (every call answers "no"), and the console works on its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filsift {

// A keystroke as the PC keyboard gives it: the character code (0, or E0h
// for a key of the separate cursor block, before the scan code of an
// extended key) and the scan code.
struct ConsoleKey {
  uint8_t code = 0;
  uint8_t scan = 0;
};

// True on a system whose console is such a console (whenever TerminalOpen
// finds one; every call below answers "no" while there is none).
bool ConsoleIsPcLike();

// Takes the keystrokes waiting, waiting at most `timeoutMs` (0: do not
// wait) for the first; the console's Ctrl-C (caught as an event while the
// console handles it itself) reads as the key Ctrl-C (3, scan code 46).
// Returns the number of keystrokes, 0 when none.
size_t ConsoleReadKeys(ConsoleKey* keys, size_t max, int timeoutMs);

// The cells are those of the console's visible window, columns and rows
// counted from 1; a cell outside it is neither read nor written.

// The cursor's column and row / moves the cursor.
bool ConsoleCursorAt(int& x, int& y);
bool ConsoleGotoXY(int x, int y);
// The character and attribute of one cell; false outside the window.
bool ConsoleReadCell(int x, int y, char& c, uint8_t& attribute);
// Writes `count` cells from (x, y) on, in memory order (past the last
// column on to the next row): the characters, and the attributes when
// `attributes` is not null (else the cells keep theirs).
bool ConsoleWriteCells(int x, int y, const char* chars, const uint8_t* attributes, int count);
// The attribute of the cell under the cursor.
bool ConsoleAttributeAtCursor(uint8_t& attribute);

enum class CursorLook { kHidden, kNormal, kAsFound };
// Gives the cursor a look: hidden, the normal shape, or the shape found at
// start. False when the console cannot.
bool ConsoleSetCursor(CursorLook look);

// Sounds a tone of `hz` for `ms` milliseconds and returns after it:
// kSounded. kSilent when the console has tones but the system could not
// sound this one (the caller lets its time pass all the same); kNoTones
// when the console has none.
enum class ToneResult { kSounded, kSilent, kNoTones };
ToneResult ConsoleTone(unsigned hz, unsigned ms);

}  // namespace filsift
