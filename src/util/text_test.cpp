/*
 * Runs the text, number and path helpers on fixed inputs and compares their results with literal
 * expected values. Most tests walk a table with one call per row. The checks do not stop at a
 * mismatch, so the remaining rows still run, and the text streamed after a check names the row
 * that failed. The file size test instead asks about real entries that it first makes on disk.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "test_support.h"

namespace filsift {
namespace {

// The fill count is an unsigned difference, so it may be taken only when the text is shorter than
// the width: 6 - 4 gives two zeros for "4711", while 4 - 6 for "123456" would wrap to a huge
// count.
TEST(PadLeft, FillsToWidthAndNeverShortens) {
  struct Case {
    std::string text;
    size_t width;
    char fill;
    std::string want;
  } cases[] = {
      {"4711", 6, '0', "004711"},
      {"123456", 4, '0', "123456"},
      {"", 3, '0', "000"},
      {"abc", 0, '0', "abc"},
      {"abc", 3, ' ', "abc"},
      {"7", 2, ' ', " 7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PadLeft(c.text, c.width, c.fill), c.want) << c.text << " width " << c.width;
}

// Positions are 1-based in and out; the command-line parser relies on where
// the position is left.
TEST(NextWord, ReturnsWordAndLeavesPosition) {
  // In "IN.TXT OUT.TXT" the first call stops on the blank at 7, so the length is 7 - 1 = 6. The
  // call from 7 starts its word at 8 and stops at 14 on a letter, which belongs to the word: 14 -
  // 8 + 1 = 7.
  struct Case {
    std::string text;
    char delimiter;
    size_t pos;
    std::string want;
    size_t wantPos;
  } cases[] = {
      {"IN.TXT OUT.TXT", ' ', 1, "IN.TXT", 7},
      {"IN.TXT OUT.TXT", ' ', 7, "OUT.TXT", 14},
      {"A", ' ', 1, "A", 1},
      {"A  B", ' ', 1, "A", 2},
      {"A  B", ' ', 2, "B", 4},
      {"AB ", ' ', 1, "AB", 3},
      {"A   ", ' ', 2, "", 4},        // only delimiters left: empty, on the last character
      {"   ", ' ', 1, "", 3},
      {"ABC", ' ', 5, "", 5},         // beyond the end: empty, position kept
      {"", ' ', 1, "", 1},
      {" ABC", ' ', 1, "ABC", 4},
      {"+a phrase+ 40", '+', 1, "a phrase", 10},
      {"+a phrase+ 40", '+', 10, " 40", 13},
      {"x+", '+', 1, "x", 2},
  };
  for (const Case& c : cases) {
    // NextWord moves the position it is given, so it works on a copy and the row keeps its start
    // for the messages.
    size_t pos = c.pos;
    EXPECT_EQ(NextWord(c.text, CharSet(c.delimiter), pos), c.want)
        << "\"" << c.text << "\" from " << c.pos;
    EXPECT_EQ(pos, c.wantPos) << "\"" << c.text << "\" from " << c.pos;
  }
}

// The loop ends because the last word leaves the position on the last character: 35 of 35 in the
// first text, and the closing blank, 36 of 36, in the second. A second closing blank would add an
// empty word.
TEST(NextWord, CallingWhilePositionBeforeEndYieldsAllWords) {
  for (std::string text : {" FILES.BBS  NODESC.TXT =MOVE.BAT 40", " FILES.BBS  NODESC.TXT =MOVE.BAT 40 "}) {
    std::vector<std::string> words;
    size_t pos = 1;
    while (pos < text.size()) words.push_back(NextWord(text, CharSet(' '), pos));
    EXPECT_EQ(words, (std::vector<std::string>{"FILES.BBS", "NODESC.TXT", "=MOVE.BAT", "40"}))
        << "\"" << text << "\"";
  }
}

// TrimLeft's scan stops on the last character even if that is a delimiter, so texts of blanks
// alone depend on its extra check to come back empty.
TEST(Trim, RemovesOnlySetMembersAtTheirEnd) {
  std::string long255(255, 'x');
  struct Case {
    std::string text;
    std::string wantLeft;
    std::string wantRight;
  } cases[] = {
      {"", "", ""},
      {"    ", "", ""},
      {" ", "", ""},
      {"  a b  ", "a b  ", "  a b"},
      {"a", "a", "a"},
      {"a\t", "a\t", "a\t"},      // a tab is no member of {space}
      {"\t a", "\t a", "\t a"},
      {long255, long255, long255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimLeft(c.text, CharSet(' ')), c.wantLeft) << "\"" << c.text << "\"";
    EXPECT_EQ(TrimRight(c.text, CharSet(' ')), c.wantRight) << "\"" << c.text << "\"";
  }
  EXPECT_EQ(TrimLeft("++x+", CharSet('+')), "x+");
  EXPECT_EQ(TrimRight("++x+", CharSet('+')), "++x");
}

// Holds only where EndsDirectoryPart accepts nothing but the slash; the Windows test expects
// "C:\BBS\" and "C:" for the same two drive paths.
TEST(DirOf, SlashIsTheOnlySeparator) {
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"/srv/bbs/files.bbs", "/srv/bbs/"},
      {"files.bbs", ""},
      {"/files.bbs", "/"},
      {"/srv/bbs/", "/srv/bbs/"},
      {"C:\\BBS\\FILES.BBS", ""},
      {"C:FILES.BBS", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DirOf(c.path), c.want) << c.path;
  // Names are kept whole: no 67-character cut.
  std::string deep = "/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "/";
  EXPECT_EQ(DirOf(deep + "f"), deep);
}

TEST(Numbers, DecimalAndHexadecimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-1), "-1");
  EXPECT_EQ(IntToText(2147483647), "2147483647");
  EXPECT_EQ(IntToText(-2147483648LL), "-2147483648");
  // The longest result there is: 19 digits and the sign, 20 of the 24 characters in IntToText's
  // buffer.
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToText(100000), "100000");

  EXPECT_EQ(HexWord(0), "0000");
  // 175 is 10 * 16 + 15, hence A and F; the places to their left keep their zeros.
  EXPECT_EQ(HexWord(175), "00AF");
  EXPECT_EQ(HexWord(4096), "1000");
  EXPECT_EQ(HexWord(65535), "FFFF");
  const char* digits = "0123456789ABCDEF";
  for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(HexDigit(v), digits[v]) << v;
}

TEST(VisibleControls, ShowsControlCharactersKeepsTheRest) {
  // Code 155 becomes 155 - 128 = 27, then 27 + 64 = 91, which is "[", giving "M-^[". Its literal
  // is split before "31m" because a hexadecimal escape would take in the digits that follow.
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"", ""},
      {"FOO.ZIP", "FOO.ZIP"},
      {"\x1b]2;OWNED\x07", "^[]2;OWNED^G"},
      {std::string(1, '\0') + "A", "^@A"},
      {"\x01\x1a\x1f", "^A^Z^_"},
      {"TAB\t", "TAB^I"},
      {"CR\rLF\n", "CR^MLF^J"},
      {"DEL\x7f", "DEL^?"},
      {" ~", " ~"},
      // C1 codes: CSI and OSC of a terminal in 8-bit mode.
      {"\x9b" "31m", "M-^[31m"},
      {"\x80\x9d\x9f", "M-^@M-^]M-^_"},
      // Above them, Latin-1 letters and the lead bytes of UTF-8 stay.
      {"\xa0\xe4\xff", "\xa0\xe4\xff"},
      {"\xc3\xa9", "\xc3\xa9"},
      // A UTF-8 sequence whose second byte is a C1 code is no exception:
      // on a terminal in 8-bit mode that byte acts all the same.
      {"\xc3\x89", "\xc3M-^I"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleControls(c.text), c.want) << c.want;
  // Every code below 32 gets its own form, two characters long.
  for (int code = 0; code < 32; ++code) {
    // Built by count and character, since code 0 in a C string would end the text at once.
    std::string one = VisibleControls(std::string(1, static_cast<char>(code)));
    EXPECT_EQ(one, std::string("^") + static_cast<char>(code + 64)) << code;
  }
}

class FileSizeTest : public test_support::TempDirTest {
 protected:
  FileSizeTest() : TempDirTest("filsift_text") {}
};

TEST_F(FileSizeTest, RegularFilesOnly) {
  std::string empty = Make("empty", "");
  std::string five = Make("five", "12345");
  std::string sub = Path("sub");
  // Must succeed before going on: a directory or fifo that was not made would also give -1, and
  // the checks below would pass without testing it.
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  EXPECT_EQ(FileSizeOf(empty), 0);
  EXPECT_EQ(FileSizeOf(five), 5);
  EXPECT_EQ(FileSizeOf(sub), -1);
  EXPECT_EQ(FileSizeOf(fifo), -1);
  EXPECT_EQ(FileSizeOf(dir_ + "/missing"), -1);
  EXPECT_EQ(FileSizeOf(dir_ + "/nodir/missing"), -1);

  EXPECT_TRUE(FileIsEmpty(empty));
  EXPECT_FALSE(FileIsEmpty(five));
  // Not empty here does not mean that there is content: the size is -1, which differs from 0.
  EXPECT_FALSE(FileIsEmpty(sub));
  EXPECT_FALSE(FileIsEmpty(dir_ + "/missing"));
}

}  // namespace
}  // namespace filsift
