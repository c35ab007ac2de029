/*
 * Replays output bytes on a model of the terminal, so the cells and the cursor are known without
 * asking it. GridFeed hands bytes singly to Feed, which keeps its place in an escape sequence or
 * multi-byte character in the grid, so either may be split between calls. Line feeds and wraps
 * both go through GridLineFeed, which scrolls on the bottom row. GridReset must run first: it
 * sizes the arrays the others index.
 */
#include "console/screen_grid.h"

#include <algorithm>

namespace filsift {
namespace {

enum EscapeState { kNoEscape = 0, kAfterEsc, kInCsi, kInString, kStringEsc };

void Feed(ScreenGrid& g, unsigned char b) {
  switch (g.escapeState) {
    case kAfterEsc:
      if (b == '[') g.escapeState = kInCsi;
      else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') g.escapeState = kInString;
      else g.escapeState = kNoEscape;
      return;
    case kInCsi:
      // In ESC [ 2 J the "2" (0x32) is swallowed and "J" (0x4A) ends the sequence.
      if (b >= 0x40 && b <= 0x7E) g.escapeState = kNoEscape;
      return;
    case kInString:
      if (b == 0x07) g.escapeState = kNoEscape;
      else if (b == 0x1B) g.escapeState = kStringEsc;
      return;
    case kStringEsc:
      g.escapeState = b == '\\' ? kNoEscape : kInString;
      return;
    default:
      break;
  }
  // The lead byte already took the character's one cell, so its continuation bytes are dropped.
  if (g.utf8Left > 0) {
    if ((b & 0xC0) == 0x80) {
      --g.utf8Left;
      return;
    }
    g.utf8Left = 0;
  }
  switch (b) {
    case 0x1B:
      std::fill(g.chars.begin(), g.chars.end(), kUnknownCell);
      g.escapeState = kAfterEsc;
      return;
    case '\r':
      g.col = 1;
      g.wrapPending = false;
      return;
    case '\n':
    case 0x0B:
    case 0x0C:
      GridLineFeed(g);
      if (b == '\n' && g.lineFeedReturns) g.col = 1;
      g.wrapPending = false;
      return;
    case 0x08:
      // Back from a pending wrap the cursor stays on the last column (as
      // tmux and the Linux console do).
      if (g.wrapPending) g.wrapPending = false;
      else if (g.col > 1) --g.col;
      return;
    case '\t':
      // Column 10 goes to 17; column 75 would give 81 and is held at 80.
      g.col = std::min(kScreenColumns, (g.col - 1) / 8 * 8 + 9);
      return;
    default:
      break;
  }
  if (b < 0x20 || b == 0x7F) return;  // BEL and the like: nothing shown
  if (g.wrapPending) {
    g.wrapPending = false;
    g.col = 1;
    GridLineFeed(g);
  }
  int index = GridIndex(g.col, g.row);
  // A character beyond ASCII shows as something, but not as a byte the
  // program could read back.
  g.chars[index] = b < 0x80 ? static_cast<char>(b) : kUnknownCell;
  g.attrs[index] = kPlainAttribute;
  if (b >= 0xC0 && b < 0xF8) g.utf8Left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  // The column stays at 80, so a CR now returns to the start of this same row.
  if (g.col == kScreenColumns) g.wrapPending = true;
  else ++g.col;
}

}  // namespace

void GridReset(ScreenGrid& g, int rows) {
  g.rows = std::max(rows, 1);
  g.chars.assign(static_cast<size_t>(GridCells(g)), kUnknownCell);
  g.attrs.assign(static_cast<size_t>(GridCells(g)), kPlainAttribute);
  g.col = 1;
  g.row = g.rows;
  g.wrapPending = false;
  g.utf8Left = 0;
  g.escapeState = kNoEscape;
}

int GridCells(const ScreenGrid& g) { return g.rows * kScreenColumns; }

// Column 1 of row 0 gives -80, which GridHas rejects.
int GridIndex(int x, int y) { return (y - 1) * kScreenColumns + (x - 1); }

bool GridHas(const ScreenGrid& g, int index) { return index >= 0 && index < GridCells(g); }

char GridChar(const ScreenGrid& g, int index) {
  return GridHas(g, index) ? g.chars[static_cast<size_t>(index)] : kUnknownCell;
}

void GridScrollScreen(ScreenGrid& g) {
  // Copying forwards is right for this overlap, as the target lies before the source.
  std::copy(g.chars.begin() + kScreenColumns, g.chars.end(), g.chars.begin());
  std::copy(g.attrs.begin() + kScreenColumns, g.attrs.end(), g.attrs.begin());
  std::fill(g.chars.end() - kScreenColumns, g.chars.end(), ' ');
}

void GridLineFeed(ScreenGrid& g) {
  if (g.row >= g.rows) GridScrollScreen(g);
  else ++g.row;
}

void GridFeed(ScreenGrid& g, std::string_view bytes) {
  // Where char is signed, bytes from 0x80 up would otherwise compare as negative.
  for (char c : bytes) Feed(g, static_cast<unsigned char>(c));
}

}  // namespace filsift
