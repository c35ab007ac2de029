// A POSIX terminal is a stream of bytes: none of the PC console's own
// services is there, and the console works on the bytes instead.
#include "platform/console_io.h"

namespace filsift {

bool ConsoleIsPcLike() { return false; }
size_t ConsoleReadKeys(ConsoleKey*, size_t, int) { return 0; }
bool ConsoleCursorAt(int&, int&) { return false; }
bool ConsoleGotoXY(int, int) { return false; }
bool ConsoleReadCell(int, int, char&, uint8_t&) { return false; }
bool ConsoleWriteCells(int, int, const char*, const uint8_t*, int) { return false; }
bool ConsoleAttributeAtCursor(uint8_t&) { return false; }
bool ConsoleSetCursor(CursorLook) { return false; }
ToneResult ConsoleTone(unsigned, unsigned) { return ToneResult::kNoTones; }

}  // namespace filsift
