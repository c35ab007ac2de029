// The picture of the terminal's screen: 80 columns, as many rows as the
// terminal has, holding what the program itself sent there. Cells it did not
// write hold kUnknownCell. Pure: bytes in, cells out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace filsift {

inline constexpr int kScreenColumns = 80;
inline constexpr uint8_t kPlainAttribute = 0x07;

struct ScreenGrid {
  int rows = 25;
  std::vector<char> chars;     // row by row, kUnknownCell where unknown
  std::vector<uint8_t> attrs;
  int col = 1, row = 25;       // the cursor, from 1
  bool wrapPending = false;    // the last column was written; the next
                               // character goes to the next row first
  bool lineFeedReturns = true; // the terminal maps LF to CR LF
  int utf8Left = 0;            // continuation bytes of a character to come
  int escapeState = 0;         // inside a sequence the terminal acts on
};

// Every cell unknown, the cursor at column 1 of the bottom row.
void GridReset(ScreenGrid& g, int rows);

int GridCells(const ScreenGrid& g);
// The cell index of column x, row y (from 1), in memory order: a column past
// 80 runs on into the next row. May lie outside the screen.
int GridIndex(int x, int y);
bool GridHas(const ScreenGrid& g, int index);
// The character of a cell; kUnknownCell outside the screen.
char GridChar(const ScreenGrid& g, int index);

// The whole screen moves up one row; the new bottom row is blank.
void GridScrollScreen(ScreenGrid& g);
// The cursor to the next row, scrolling on the bottom row.
void GridLineFeed(ScreenGrid& g);

// What the terminal does with bytes written to it: printable characters in
// the cells at the cursor, wrapping after column 80 and scrolling at the
// bottom; CR, LF, BS and TAB move the cursor; BEL and other control bytes
// leave the screen as it is; an escape sequence (its effect unknown here)
// makes every cell unknown.
void GridFeed(ScreenGrid& g, std::string_view bytes);

}  // namespace filsift
