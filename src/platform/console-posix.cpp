// A POSIX terminal is a stream of bytes: none of the PC console's own
// services is there, and the console works on the bytes instead.
#include "platform/console_io.h"

namespace filsift {

bool ConsoleIsPcLike() { return false; }
size_t ConsoleReadKeys(ConsoleKey*, size_t, int) { return 0; }
bool ConsoleCursorAt(int&, int&) { return false; }
bool ConsoleCellChar(int, int, char&) { return false; }
bool ConsoleSetCursor(CursorLook) { return false; }
bool ConsoleTone(unsigned, unsigned) { return false; }

}  // namespace filsift
