// The text screen on a console whose cells can be read and written in
// place (the Windows console): the PC's video memory is the console's
// screen buffer, so the operations work on it directly, as on the PC, and
// no picture of the screen is kept.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/device.h"

namespace filsift {

bool ScreenHasCells() {
  ConsoleDevice& dev = Device();
  int x, y;
  return dev.readCell != nullptr && dev.writeCells != nullptr && dev.cursorAt != nullptr &&
         dev.gotoXY != nullptr && dev.present() && dev.cursorAt(x, y);
}

void CellsStartColours(int& foreground, int& background) {
  uint8_t attribute;
  if (Device().attributeAtCursor == nullptr || !Device().attributeAtCursor(attribute)) return;
  foreground = attribute & 0x0F;
  background = (attribute & 0x70) / 16;
}

void CellsWhere(int& x, int& y) {
  if (!Device().cursorAt(x, y)) x = y = 1;
}

void CellsGotoXY(int x, int y) { (void)Device().gotoXY(x, y); }  // outside the screen: ignored, as on the PC

void CellsPut(int x, int y, const uint8_t* attribute, std::string_view s) {
  if (s.empty()) return;
  std::vector<uint8_t> attrs;
  if (attribute != nullptr) attrs.assign(s.size(), *attribute);
  // Cells past the screen's last one are not written.
  (void)Device().writeCells(x, y, s.data(), attribute != nullptr ? attrs.data() : nullptr,
                            static_cast<int>(s.size()));
}

char CellsGetChar(int x, int y) {
  char c;
  uint8_t attribute;
  return Device().readCell(x, y, c, attribute) ? c : kUnknownCell;
}

bool CellsCopyBlock(int x1, int y1, int x2, int y2, int toX, int toY) {
  int width = x2 - x1 + 1, height = y2 - y1 + 1;
  size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The whole block is read before any cell is written, so that overlapping
  // blocks copy right.
  std::unique_ptr<char[]> chars(new (std::nothrow) char[cells]);
  std::unique_ptr<uint8_t[]> attrs(new (std::nothrow) uint8_t[cells]);
  if (!chars || !attrs) return false;
  ConsoleDevice& dev = Device();
  size_t k = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x, ++k) {
      if (!dev.readCell(x, y, chars[k], attrs[k])) {
        chars[k] = ' ';
        attrs[k] = 0x07;
      }
    }
  }
  for (int row = 0; row < height; ++row) {
    size_t at = static_cast<size_t>(row) * static_cast<size_t>(width);
    (void)dev.writeCells(toX, toY + row, chars.get() + at, attrs.get() + at, width);  // rows off the screen stay unwritten
  }
  return true;
}

void CellsShowText(std::string_view text) {
  // The console's own text output: it wraps after the last column and
  // scrolls on the bottom row itself.
  if (!text.empty()) Device().write(text);
}

}  // namespace filsift
