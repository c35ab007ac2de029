// The console on a PC-like device (the Windows console): the screen is the
// device's own cells, keys come as keystrokes with scan codes, the cursor's
// shape and the tones go through the device. A fake device stands for the
// console, which cannot be driven under test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/fake_device.h"

namespace filsift {
namespace {

using testing::FakeConsoleScope;

// A screen buffer of 80 columns with a cursor, as the console keeps it.
struct FakeCells {
  int rows = 25;
  std::vector<char> chars;
  std::vector<uint8_t> attrs;
  int x = 1, y = 1;
  uint8_t colours = 0x1E;  // yellow on blue
  std::vector<CursorLook> looks;
  std::vector<std::pair<unsigned, unsigned>> tones;
  std::vector<ConsoleKey> keys;

  explicit FakeCells(int r) : rows(r), chars(static_cast<size_t>(r) * 80, '.'), attrs(chars.size(), 0x07) {}
  bool Inside(int cx, int cy) const { return cx >= 1 && cx <= 80 && cy >= 1 && cy <= rows; }
  size_t At(int cx, int cy) const { return static_cast<size_t>((cy - 1) * 80 + cx - 1); }
  std::string Row(int cy) const { return std::string(chars.begin() + (cy - 1) * 80, chars.begin() + cy * 80); }
};

FakeCells* cells = nullptr;

// The fake console with the PC-like calls of the device set.
struct CellConsole {
  FakeConsoleScope scope;
  FakeCells screen;
  explicit CellConsole(int rows = 25) : scope(true, rows), screen(rows) {
    cells = &screen;
    ConsoleDevice d = testing::FakeDevice();
    d.readKeys = [](ConsoleKey* out, size_t max, int) -> size_t {
      size_t n = 0;
      while (n < max && !cells->keys.empty()) {
        out[n++] = cells->keys.front();
        cells->keys.erase(cells->keys.begin());
      }
      return n;
    };
    d.cursorAt = [](int& x, int& y) {
      x = cells->x;
      y = cells->y;
      return true;
    };
    d.gotoXY = [](int x, int y) {
      if (!cells->Inside(x, y)) return false;
      cells->x = x;
      cells->y = y;
      return true;
    };
    d.readCell = [](int x, int y, char& c, uint8_t& a) {
      if (!cells->Inside(x, y)) return false;
      c = cells->chars[cells->At(x, y)];
      a = cells->attrs[cells->At(x, y)];
      return true;
    };
    d.writeCells = [](int x, int y, const char* c, const uint8_t* a, int count) {
      size_t first = cells->At(x, y);
      for (int i = 0; i < count && first + i < cells->chars.size(); ++i) {
        cells->chars[first + i] = c[i];
        if (a != nullptr) cells->attrs[first + i] = a[i];
      }
      return true;
    };
    d.attributeAtCursor = [](uint8_t& a) {
      a = cells->colours;
      return true;
    };
    d.setCursor = [](CursorLook look) {
      cells->looks.push_back(look);
      return true;
    };
    d.tone = [](unsigned hz, unsigned ms) {
      cells->tones.emplace_back(hz, ms);
      return true;
    };
    UseConsoleDevice(d);
    ScreenStartup();
  }
  ~CellConsole() { cells = nullptr; }
};

TEST(CellScreen, TextGoesIntoTheCellsWithTheColoursFoundAtStart) {
  CellConsole con;
  con.screen.x = 60;
  con.screen.y = 3;
  WriteScreenText("0123456789012345678901234567890");  // 31 characters from column 60
  EXPECT_EQ(con.screen.Row(3).substr(59), "012345678901234567890");
  EXPECT_EQ(con.screen.Row(4).substr(0, 11), "1234567890.");
  EXPECT_EQ(con.screen.attrs[con.screen.At(60, 3)], 0x1E);
  // Column 91 is off the screen: the cursor stays at the text's start.
  EXPECT_EQ(ScreenWhereX(), 60);
  EXPECT_EQ(ScreenWhereY(), 3);
}

TEST(CellScreen, ReadsBackWhatTheConsoleShowsNotOnlyWhatTheProgramWrote) {
  CellConsole con;
  // Written by someone else (the shell, a child): the cells tell.
  for (int x = 1; x <= 20; ++x) con.screen.chars[con.screen.At(x, 5)] = ' ';
  con.screen.chars[con.screen.At(7, 6)] = 'Z';
  EXPECT_EQ(ReadScreenText(1, 20, 5), std::string(20, ' '));
  EXPECT_EQ(ReadScreenText(7, 7, 6), "Z");
  EXPECT_EQ(ReadScreenText(3, 2, 6), "");
  // Outside the screen (the row above the top one) nothing is known.
  EXPECT_EQ(ReadScreenText(1, 2, 0), std::string(2, kUnknownCell));
}

TEST(CellScreen, LineOnTheBottomRowScrollsTheScreenUp) {
  CellConsole con(5);
  con.screen.chars[con.screen.At(1, 1)] = 'T';
  con.screen.chars[con.screen.At(1, 2)] = 'S';
  con.screen.attrs[con.screen.At(1, 5)] = 0x4F;
  con.screen.x = 1;
  con.screen.y = 5;
  WriteScreenLine("last");
  EXPECT_EQ(con.screen.Row(1)[0], 'S');
  EXPECT_EQ(con.screen.Row(4).substr(0, 5), "last.");
  EXPECT_EQ(con.screen.Row(5), std::string(80, ' '));
  // The new bottom row keeps the colours of the line written there last.
  EXPECT_EQ(con.screen.attrs[con.screen.At(1, 5)], 0x1E);
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 5);
}

TEST(CellScreen, LineAboveTheBottomMovesToTheNextRow) {
  CellConsole con;
  con.screen.x = 10;
  con.screen.y = 2;
  WriteScreenLine("");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 3);
  EXPECT_EQ(con.screen.Row(2), std::string(80, '.'));
  // A place off the screen is ignored.
  ScreenGotoXY(81, 1);
  ScreenGotoXY(1, 26);
  EXPECT_EQ(ScreenWhereY(), 3);
}

TEST(CellScreen, OverlappingBlocksCopyRight) {
  CellConsole con;
  PutText(1, 1, 0x07, "ABCDEFGH");
  CopyScreenBlock(1, 1, 6, 1, 3, 1);
  EXPECT_EQ(con.screen.Row(1).substr(0, 9), "ABABCDEF.");
  PutChars(1, 1, "xy");
  EXPECT_EQ(con.screen.Row(1).substr(0, 3), "xyA");
}

TEST(CellScreen, CursorShapeThroughTheConsoleAndBackAsFound) {
  CellConsole con;
  CursorHide();
  CursorShow();
  CursorRestore();
  EXPECT_EQ(con.screen.looks,
            (std::vector<CursorLook>{CursorLook::kHidden, CursorLook::kNormal, CursorLook::kAsFound}));
  // No escape sequence goes to the console.
  EXPECT_EQ(con.scope.console.written, "");
}

TEST(CellKeyboard, KeystrokesComeWithTheirScanCodes) {
  CellConsole con;
  con.screen.keys = {{0, 59}, {0xE0, 72}, {'a', 30}, {3, 46}};
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_EQ(ReadKeyCode(), 59);  // F1
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_EQ(ReadKeyCode(), 72);  // Up of the cursor block
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), kKeyCtrlC);
  EXPECT_FALSE(KeyWaiting());
}

TEST(CellSound, BeepSoundsItsTwoTonesForTheirLengths) {
  CellConsole con;
  con.scope.console.times = {TimeOfDay{10, 0, 0, 0}, TimeOfDay{10, 0, 2, 0}};  // DelayFactor 2
  Beep();
  EXPECT_EQ(con.screen.tones, (std::vector<std::pair<unsigned, unsigned>>{{820, 40}, {600, 30}}));
  EXPECT_EQ(con.scope.console.written, "");  // no bell
}

}  // namespace
}  // namespace filsift
