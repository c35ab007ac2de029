/*
 * Feeds short byte strings to a grid of five rows and checks the cells and the cursor afterwards.
 * The fixture resets the grid, so each test starts with unknown cells and the cursor on row 5,
 * where the first line feed already scrolls.
 */
#include "console/screen_grid.h"

#include <gtest/gtest.h>

namespace filsift {
namespace {

std::string Row(const ScreenGrid& g, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += GridChar(g, GridIndex(c, row));
  return s;
}

std::string Unknown(size_t n) { return std::string(n, kUnknownCell); }

class ScreenGridTest : public ::testing::Test {
 protected:
  ScreenGridTest() { GridReset(g, 5); }
  ScreenGrid g;
};

TEST_F(ScreenGridTest, StartsUnknownWithTheCursorAtTheBottomLeft) {
  EXPECT_EQ(g.col, 1);
  EXPECT_EQ(g.row, 5);
  EXPECT_EQ(Row(g, 1), Unknown(80));
}

TEST_F(ScreenGridTest, LinesScrollUpFromTheBottomRow) {
  GridFeed(g, "one\r\ntwo\r\n");
  EXPECT_EQ(g.row, 5);
  EXPECT_EQ(g.col, 1);
  // "one" went on the row the shell left, whose other cells are unknown;
  // the rows that the scroll brought in are blank.
  EXPECT_EQ(Row(g, 3, 1, 4), "one" + Unknown(1));
  EXPECT_EQ(Row(g, 4, 1, 4), "two ");
  EXPECT_EQ(Row(g, 5), std::string(80, ' '));
  EXPECT_EQ(Row(g, 2), Unknown(80));
}

TEST_F(ScreenGridTest, TopRowScrollsAway) {
  // Each letter is written on row 5 and its line feed lifts it to row 4. After seven letters "g"
  // is on row 4 and "d" on row 1; "a" to "c" are gone.
  for (int i = 0; i < 7; ++i) GridFeed(g, std::string(1, static_cast<char>('a' + i)) + "\r\n");
  EXPECT_EQ(Row(g, 1, 1, 1), "d");
  EXPECT_EQ(Row(g, 4, 1, 1), "g");
}

TEST_F(ScreenGridTest, WrapsAfterColumn80OnlyWithTheNextCharacter) {
  GridFeed(g, std::string(80, 'x'));
  EXPECT_EQ(g.col, 80);
  EXPECT_TRUE(g.wrapPending);
  EXPECT_EQ(Row(g, 5), std::string(80, 'x'));
  GridFeed(g, "y");
  EXPECT_EQ(Row(g, 4), std::string(80, 'x'));
  EXPECT_EQ(Row(g, 5, 1, 2), std::string("y") + ' ');
  EXPECT_EQ(g.col, 2);
}

TEST_F(ScreenGridTest, LineEndAfterAFullRowGivesNoEmptyRow) {
  GridFeed(g, std::string(80, 'x') + "\r\n" + "z");
  EXPECT_EQ(Row(g, 4), std::string(80, 'x'));
  EXPECT_EQ(Row(g, 5, 1, 1), "z");
}

TEST_F(ScreenGridTest, ControlBytes) {
  // The backspace goes from column 3 to 2, so "c" replaces "b"; the tab then goes from column 3 to
  // 9.
  GridFeed(g, "ab\bc\a\x02\tT");
  EXPECT_EQ(Row(g, 5, 1, 2), "ac");
  EXPECT_EQ(Row(g, 5, 9, 9), "T");
  EXPECT_EQ(Row(g, 5, 3, 8), Unknown(6));  // the tab moved over them
  EXPECT_EQ(g.col, 10);
  GridFeed(g, "\r");
  EXPECT_EQ(g.col, 1);
}

TEST_F(ScreenGridTest, LineFeedAloneKeepsTheColumnWithoutOutputMapping) {
  g.lineFeedReturns = false;
  GridFeed(g, "abc\n");
  EXPECT_EQ(g.col, 4);
  g.lineFeedReturns = true;
  // This text starts at column 4, so column 1 can only come from the line feed.
  GridFeed(g, "abc\n");
  EXPECT_EQ(g.col, 1);
}

TEST_F(ScreenGridTest, EscapeSequenceMakesEverythingUnknown) {
  // The literal is split before "d", which would otherwise be read as a digit of the hex escape.
  // The second sequence wipes "red" but leaves the cursor at column 4.
  GridFeed(g, "abc\r\n\x1b[31mred\x1b]0;title\x07" "d");
  EXPECT_EQ(Row(g, 4, 1, 3), Unknown(3));
  // Only what came after the last sequence is known again.
  EXPECT_EQ(Row(g, 5, 1, 4), Unknown(3) + "d");
}

TEST_F(ScreenGridTest, MultiByteCharacterTakesOneCell) {
  GridFeed(g, "a\xc3\xa9" "b");
  EXPECT_EQ(Row(g, 5, 1, 3), std::string("a") + kUnknownCell + "b");
}

TEST_F(ScreenGridTest, OutsideTheScreenIsUnknown) {
  EXPECT_EQ(GridChar(g, GridIndex(1, 0)), kUnknownCell);
  EXPECT_EQ(GridChar(g, GridIndex(1, 6)), kUnknownCell);
}

}  // namespace
}  // namespace filsift
