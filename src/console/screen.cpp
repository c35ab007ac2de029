// The text screen over the terminal: the operations of the PC text screen
// work on the picture (ScreenGrid), and every change is sent to the terminal
// with relative cursor moves (CR, LF, BS, ESC [ n A/B/C/D, ESC [ K) from
// where the program left its cursor. The terminal's own cursor is where the
// shell left it, taken to be column 1 of the bottom row; nothing absolute is
// ever sent, so the picture and the terminal agree relative to the cursor.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/device.h"
#include "console/screen_grid.h"
#include "platform/terminal.h"

namespace filsift {
namespace {

ScreenGrid grid;
// Where the terminal's cursor is, in the picture's coordinates, while an
// operation sends its bytes; equal to the picture's cursor between them.
int termCol = 1, termRow = 25;
bool termWrap = false;
std::string out;

int StartRows = 25;
int StartForeground = 7;
int StartBackground = 0;

constexpr const char* kCopyMemoryMessage = "Insufficient memory for Screen Copy/Move";

bool Live() { return Device().present(); }

void TermFollowsGrid() {
  termCol = grid.col;
  termRow = grid.row;
  termWrap = grid.wrapPending;
}

// A resized terminal: nothing of the old picture is known any more.
void CheckRows() {
  NoticeContinue();
  int rows = std::clamp(Device().rows(), 1, 255);
  if (rows == grid.rows) return;
  int col = grid.col;
  GridReset(grid, rows);
  grid.col = col;
  TermFollowsGrid();
}

void Flush() {
  if (Live() && !out.empty()) Device().write(out);
  out.clear();
}

void Csi(int n, char final) {
  out += "\x1b[";
  if (n != 1) out += std::to_string(n);
  out += final;
}

// How a cell is drawn: unknown ones as blanks, control codes as "?".
char Shown(char c) {
  auto u = static_cast<unsigned char>(c);
  if (c == kUnknownCell) return ' ';
  if (u < 0x20 || u >= 0x7F) return '?';
  return c;
}

bool Blank(int index) {
  char c = GridChar(grid, index);
  return c == ' ' || c == kUnknownCell;
}

void MoveTo(int col, int row) {
  bool control = Device().cursorControl();
  if (row < termRow) {
    // Up needs a cursor sequence; a dumb terminal cannot follow.
    if (control) Csi(termRow - row, 'A');
    termRow = row;
  }
  while (termRow < row) {
    out += '\n';  // never on the bottom row here, so it does not scroll
    ++termRow;
    if (grid.lineFeedReturns) termCol = 1;
    termWrap = false;
  }
  if (col == termCol && !termWrap) return;
  if (col == 1) {
    out += '\r';
  } else if (control) {
    if (termWrap) {
      out += '\r';
      termCol = 1;
    }
    if (col > termCol) Csi(col - termCol, 'C');
    else if (col < termCol) Csi(termCol - col, 'D');
  } else {
    if (termWrap || col < termCol) {
      if (!termWrap && termCol - col <= 8) {
        out.append(static_cast<size_t>(termCol - col), '\b');
        termCol = col;
      } else {
        out += '\r';
        termCol = 1;
      }
    }
    // Right: the cells in between once more.
    for (int c = termCol; c < col; ++c) out += Shown(GridChar(grid, GridIndex(c, termRow)));
  }
  termCol = col;
  termWrap = false;
}

// Draws the cells [first, first + count) of the picture.
void DrawCells(int first, int count) {
  int end = std::min(first + count, GridCells(grid));
  int i = std::max(first, 0);
  bool control = Device().cursorControl();
  while (i < end) {
    int row = i / kScreenColumns + 1;
    int col = i % kScreenColumns + 1;
    int rowEnd = std::min(end, row * kScreenColumns);
    int stop = rowEnd;
    // Blanks up to the last column: erased with one sequence.
    if (control && rowEnd == row * kScreenColumns) {
      while (stop > i && Blank(stop - 1)) --stop;
    }
    MoveTo(col, row);
    for (int j = i; j < stop; ++j) out += Shown(GridChar(grid, j));
    termCol = col + (stop - i);
    if (termCol > kScreenColumns) {
      termCol = kScreenColumns;
      termWrap = true;  // the terminal waits to wrap; the next move clears it
    }
    if (stop < rowEnd) out += "\x1b[K";
    i = rowEnd;
  }
}

// The terminal's cursor back to the picture's.
void SyncCursor() {
  if (grid.wrapPending) {
    if (termRow == grid.row && termCol == kScreenColumns && termWrap) return;
    MoveTo(kScreenColumns, grid.row);
    out += Shown(GridChar(grid, GridIndex(kScreenColumns, grid.row)));
    termWrap = true;
    return;
  }
  MoveTo(grid.col, grid.row);
}

// The whole screen up one row, the way the terminal does it: a line feed
// on the bottom row. The cursor stays where it is.
void ScrollTerminal() {
  MoveTo(termCol, grid.rows);
  out += '\n';
  if (grid.lineFeedReturns) termCol = 1;
  termWrap = false;
  int bottom = GridIndex(1, grid.rows);
  int first = bottom, last = bottom + kScreenColumns;
  while (first < last && Blank(first)) ++first;
  while (last > first && Blank(last - 1)) --last;
  if (first < last) DrawCells(first, last - first);
}

// Text at the cursor the way the PC console writes it: after column 80 the
// cursor goes to the next row, and the screen scrolls on the bottom row.
void ConsoleWrite(std::string_view text) {
  uint8_t attribute = MakeAttribute(StartForeground, StartBackground);
  for (char c : text) {
    if (grid.wrapPending) {
      grid.wrapPending = false;
      grid.col = 1;
      GridLineFeed(grid);
    }
    int index = GridIndex(grid.col, grid.row);
    grid.chars[index] = c;
    grid.attrs[index] = attribute;
    MoveTo(grid.col, grid.row);
    out += Shown(c);
    if (grid.col == kScreenColumns) {
      grid.col = 1;
      GridLineFeed(grid);
      out += "\r\n";
      TermFollowsGrid();
    } else {
      ++grid.col;
      termCol = grid.col;
    }
  }
}

std::string_view Cut(std::string_view s) { return s.substr(0, std::min<size_t>(s.size(), 80)); }

}  // namespace

void ResetScreenState() {
  out.clear();
  GridReset(grid, std::clamp(Device().rows(), 1, 255));
  grid.lineFeedReturns = Device().lineFeedReturns();
  TermFollowsGrid();
  StartRows = grid.rows;
  // The colours under the cursor are not known; the PC's usual ones.
  StartForeground = 7;
  StartBackground = 0;
  if (ScreenHasCells()) CellsStartColours(StartForeground, StartBackground);
}

void ScreenStartup() { ResetScreenState(); }

void ScreenForget() {
  CheckRows();
  GridReset(grid, grid.rows);
  TermFollowsGrid();
}

void EchoToScreen(std::string_view bytes) {
  // A console read back needs no picture of what it shows.
  if (!Live() || ScreenHasCells()) return;
  CheckRows();
  GridFeed(grid, bytes);
  TermFollowsGrid();
}

ScreenEcho ScreenEchoForStdOut() { return StdOutIsTerminal() ? EchoToScreen : nullptr; }

void ScreenGotoXY(int x, int y) {
  CheckRows();
  if (x < 1 || x > kScreenColumns || y < 1 || y > grid.rows) return;
  if (ScreenHasCells()) return CellsGotoXY(x, y);
  grid.col = x;
  grid.row = y;
  grid.wrapPending = false;
  SyncCursor();
  Flush();
}

int ScreenWhereX() {
  CheckRows();
  int x, y;
  if (ScreenHasCells()) return CellsWhere(x, y), x;
  return grid.col;
}

int ScreenWhereY() {
  CheckRows();
  int x, y;
  if (ScreenHasCells()) return CellsWhere(x, y), y;
  return grid.row;
}

int ScreenRows() {
  CheckRows();
  return grid.rows;
}

uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

void PutText(int x, int y, uint8_t attribute, std::string_view s) {
  CheckRows();
  if (ScreenHasCells()) return CellsPut(x, y, &attribute, s);
  int first = GridIndex(x, y);
  for (size_t i = 0; i < s.size(); ++i) {
    int index = first + static_cast<int>(i);
    if (!GridHas(grid, index)) continue;
    grid.chars[index] = s[i];
    grid.attrs[index] = attribute;
  }
  DrawCells(first, static_cast<int>(s.size()));
  SyncCursor();
  Flush();
}

void PutChars(int x, int y, std::string_view s) {
  CheckRows();
  if (ScreenHasCells()) return CellsPut(x, y, nullptr, s);
  int first = GridIndex(x, y);
  for (size_t i = 0; i < s.size(); ++i) {
    int index = first + static_cast<int>(i);
    if (GridHas(grid, index)) grid.chars[index] = s[i];
  }
  DrawCells(first, static_cast<int>(s.size()));
  SyncCursor();
  Flush();
}

char GetChar(int x, int y) {
  if (!Live()) return kUnknownCell;
  CheckRows();
  if (ScreenHasCells()) return CellsGetChar(x, y);
  return GridChar(grid, GridIndex(x, y));
}

void CopyScreenBlock(int x1, int y1, int x2, int y2, int toX, int toY) {
  CheckRows();
  if (x2 < x1 || y2 < y1) return;
  if (ScreenHasCells()) {
    if (!CellsCopyBlock(x1, y1, x2, y2, toX, toY)) ShowScreenError(kCopyMemoryMessage);
    return;
  }
  int width = x2 - x1 + 1, height = y2 - y1 + 1;
  size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The whole block is read before any cell is written, so that
  // overlapping blocks copy right.
  std::unique_ptr<char[]> chars(new (std::nothrow) char[cells]);
  std::unique_ptr<uint8_t[]> attrs(new (std::nothrow) uint8_t[cells]);
  if (!chars || !attrs) {
    ShowScreenError(kCopyMemoryMessage);
    return;
  }
  size_t k = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x, ++k) {
      int index = GridIndex(x, y);
      chars[k] = GridChar(grid, index);
      attrs[k] = GridHas(grid, index) ? grid.attrs[index] : kPlainAttribute;
    }
  }
  k = 0;
  for (int y = toY; y < toY + height; ++y) {
    for (int x = toX; x < toX + width; ++x, ++k) {
      int index = GridIndex(x, y);
      if (!GridHas(grid, index)) continue;
      grid.chars[index] = chars[k];
      grid.attrs[index] = attrs[k];
    }
  }
  bool wholeScreenUp = x1 == 1 && x2 == kScreenColumns && y1 == 2 && y2 == grid.rows &&
                       toX == 1 && toY == 1;
  if (wholeScreenUp) {
    ScrollTerminal();
  } else {
    for (int y = toY; y < toY + height; ++y) DrawCells(GridIndex(toX, y), width);
  }
  SyncCursor();
  Flush();
}

void ScrollScreenUp(int x1, int y1, int x2, int y2) {
  CopyScreenBlock(x1, y1 + 1, x2, y2, x1, y1);
  if (x2 >= x1) PutChars(x1, y2, std::string(static_cast<size_t>(x2 - x1 + 1), ' '));
}

void WriteScreenText(std::string_view s) {
  s = Cut(s);
  int x = ScreenWhereX(), y = ScreenWhereY();
  PutText(x, y, MakeAttribute(StartForeground, StartBackground), s);
  // Past column 80 the position is off the screen and the cursor stays.
  ScreenGotoXY(x + static_cast<int>(s.size()), y);
}

void WriteScreenLine(std::string_view s) {
  s = Cut(s);
  int x = ScreenWhereX(), y = ScreenWhereY();
  PutText(x, y, MakeAttribute(StartForeground, StartBackground), s);
  if (ScreenRows() == y) {
    ScrollScreenUp(1, 1, kScreenColumns, y);
    ScreenGotoXY(1, y);
  } else {
    ScreenGotoXY(1, y + 1);
  }
}

std::string ReadScreenText(int first, int last, int row) {
  std::string text;
  for (int c = first; c <= last && text.size() < 80; ++c) text += GetChar(c, row);
  return text;
}

void ShowScreenError(std::string_view message) {
  CheckRows();
  if (ScreenHasCells()) {
    int x = ScreenWhereX(), y = ScreenWhereY();
    CellsShowText(message);
    Beep();
    WaitKeyOrTimeout(3000);
    if (y == StartRows && x + static_cast<int>(message.size()) > kScreenColumns) --y;
    ScreenGotoXY(x, y);
    CellsShowText(std::string(message.size(), ' '));
    ScreenGotoXY(x, y);
    return;
  }
  int x = grid.col, y = grid.row;
  ConsoleWrite(message);
  SyncCursor();
  Flush();
  Beep();
  WaitKeyOrTimeout(3000);
  if (y == StartRows && x + static_cast<int>(message.size()) > kScreenColumns) --y;
  ScreenGotoXY(x, y);
  ConsoleWrite(std::string(message.size(), ' '));
  SyncCursor();
  Flush();
  ScreenGotoXY(x, y);
}

}  // namespace filsift
