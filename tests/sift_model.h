// The entry rules as a small model of their own, written from the list
// format and not from the program: what a complete pass makes of any list
// text. The whole-program tests and the entry fuzz target check the program
// against it. Standard C++ alone, so that every build can use it.
#pragma once

#include <string>

namespace filsift::test {

// Any list text sifted by the entry rules: lines end at CR, CR LF or LF, the
// text ends at a Ctrl-Z; an entry is its head line, continuation lines (a
// leading space or a "|") and at most one closing blank line; the head line
// alone decides. `phrase` empty: the empty-area mode.
struct Sifted {
  std::string kept, moved;  // as written, every line with CR LF
  int entries = 0, noDesc = 0;
  bool empty = false;  // no text, or one empty line alone: nothing to do
};
Sifted SiftText(const std::string& data, const std::string& phrase, int column);

}  // namespace filsift::test
