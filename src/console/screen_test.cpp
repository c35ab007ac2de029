// The screen operations against a model terminal: what the program's
// picture says must be what a terminal fed the same bytes shows.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/fake_device.h"

namespace filsift {
namespace {

using testing::FakeConsoleScope;

// The model stores no byte below 0x20 from its input, so a picture that claims to know an
// untouched cell cannot match this value by chance, unless it holds the same control byte.
constexpr char kUntouched = '\x01';

// A small terminal: printable bytes, CR, LF, BS, BEL, ESC [ n A/B/C/D/K and
// ESC [ ? 25 h/l, with the pending wrap at the last column.
struct ModelTerminal {
  int rows;
  bool lineFeedReturns = true;
  bool cursorVisible = true;
  std::vector<char> cells;
  int col = 1, row;
  bool wrap = false;
  // The bytes of an unfinished sequence, ESC included, and empty outside one. It outlives a call
  // of Feed, so a sequence may arrive in pieces.
  std::string escape;

  // Rows above the cursor hold whatever was there; below it the terminal
  // is blank.
  ModelTerminal(int r, int startRow) : rows(r), cells(static_cast<size_t>(r) * 80, kUntouched), row(startRow) {
    std::fill(cells.begin() + (startRow - 1) * 80, cells.end(), ' ');
  }

  char& At(int x, int y) { return cells[static_cast<size_t>((y - 1) * 80 + (x - 1))]; }

  void LineFeed() {
    if (row < rows) {
      ++row;
      return;
    }
    std::copy(cells.begin() + 80, cells.end(), cells.begin());
    std::fill(cells.end() - 80, cells.end(), ' ');
  }

  // Takes a sequence without its ESC [: the last byte is the command, what precedes it the count.
  // "5C" moves five columns right, and a missing count is 1.
  void Sequence(const std::string& s) {
    char final = s.back();
    std::string p = s.substr(0, s.size() - 1);
    if (p == "?25") {
      cursorVisible = final == 'h';
      return;
    }
    int n = p.empty() ? 1 : std::stoi(p);
    // Moving the cursor or clearing the line drops a pending wrap; showing or hiding the cursor
    // returned earlier and keeps it.
    wrap = false;
    switch (final) {
      case 'A': row = std::max(1, row - n); break;
      case 'B': row = std::min(rows, row + n); break;
      case 'C': col = std::min(80, col + n); break;
      case 'D': col = std::max(1, col - n); break;
      case 'K': for (int x = col; x <= 80; ++x) At(x, row) = ' '; break;
      default: ADD_FAILURE() << "unexpected sequence " << s;
    }
  }

  void Feed(std::string_view bytes, bool fromConsole) {
    for (char c : bytes) {
      if (!escape.empty()) {
        if (escape == "\x1b" && c != '[') ADD_FAILURE() << "bad escape";
        escape += c;
        // The '[' itself lies between 0x40 and 0x7E, so the length test keeps it from ending the
        // sequence it opens.
        if (escape.size() > 2 && c >= 0x40 && c <= 0x7E) {
          Sequence(escape.substr(2));
          escape.clear();
        }
        continue;
      }
      switch (c) {
        case '\x1b': escape = "\x1b"; break;
        case '\r': col = 1; wrap = false; break;
        case '\n': LineFeed(); if (lineFeedReturns) col = 1; wrap = false; break;
        case '\b': if (wrap) wrap = false; else if (col > 1) --col; break;
        case '\a': break;
        default:
          // Where char is signed, bytes from 0x80 up are negative; without the cast they would
          // count as control bytes.
          if (static_cast<unsigned char>(c) < 0x20) {
            // The console itself sends no other control bytes.
            EXPECT_FALSE(fromConsole) << "control byte " << int(c) << " sent";
            break;
          }
          // The wrap is carried out only when another character comes, so 80 characters followed
          // by CR LF move down one row, not two.
          if (wrap) { wrap = false; col = 1; LineFeed(); }
          At(col, row) = c;
          if (col == 80) wrap = true; else ++col;
      }
    }
  }

  std::string Row(int y) { return std::string(&At(1, y), 80); }
};

// Holds the two sides that are compared: the console code writing to a fake device, and the model
// terminal. What the console writes collects in the fake device and reaches the model only through
// Sync, so a test that looks at term_ directly must call Sync first.
class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(int rows = 25, int terminalStartRow = 25)
      : scope_(true, rows), term_(rows, terminalStartRow) {}

  // Bytes written through standard output when it is the terminal.
  void Stdout(std::string_view bytes) {
    // Earlier console output has to reach the model before these bytes, or the two would arrive in
    // the wrong order.
    Sync();
    term_.Feed(bytes, false);
    // The picture learns of standard output only through this call; the model has just received
    // the same bytes.
    EchoToScreen(bytes);
  }
  // What the console sent to the terminal so far, fed to the model.
  void Sync() {
    term_.Feed(scope_.console.written, true);
    // Emptied so that the next Sync does not feed the same bytes again.
    scope_.console.written.clear();
  }
  std::string Picture(int row) { return ReadScreenText(1, 80, row); }

  // Every cell the picture knows is on the terminal, relative to the
  // cursor, and the cursors agree.
  void ExpectTerminalShowsPicture() {
    Sync();
    // The picture puts its cursor on the bottom row at the start, wherever the terminal's really
    // is. With the picture at row 25 and the terminal at row 3 the offset is 22, so picture row 25
    // is compared with terminal row 3 and rows 1 to 22 are passed over.
    int offset = ScreenWhereY() - term_.row;
    EXPECT_EQ(term_.col, ScreenWhereX());
    for (int y = 1; y <= ScreenRows(); ++y) {
      int ty = y - offset;
      if (ty < 1 || ty > term_.rows) continue;
      for (int x = 1; x <= 80; ++x) {
        char c = GetChar(x, y);
        // An unknown cell claims nothing, so whatever the terminal shows there is accepted.
        if (c == kUnknownCell) continue;
        EXPECT_EQ(term_.At(x, ty), c) << "column " << x << ", row " << y;
      }
    }
  }

  FakeConsoleScope scope_;
  ModelTerminal term_;
};

std::string Spaces(size_t n) { return std::string(n, ' '); }

TEST_F(ScreenTest, WriteScreenLineOnTheBottomRowScrollsTheScreen) {
  // "above" goes up to row 24 with its own line end and to row 23 with that of "hello". It was
  // written on the starting row, so the cell after it is unknown, while "hello" stands on a row
  // the scroll blanked.
  Stdout("above\r\n");
  WriteScreenLine("hello");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 25);
  EXPECT_EQ(Picture(24).substr(0, 6), "hello ");
  EXPECT_EQ(Picture(23).substr(0, 6), "above" + std::string(1, kUnknownCell));
  EXPECT_EQ(Picture(25), Spaces(80));
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, EmptyWriteScreenLineAboveTheBottomOnlyMovesTheCursor) {
  ScreenGotoXY(5, 10);
  WriteScreenLine("");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 11);
  // The row stays unknown: an empty line must not clear the row it leaves.
  EXPECT_EQ(Picture(10), std::string(80, kUnknownCell));
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, WriteScreenTextAtColumn60RunsOnAndLeavesTheCursor) {
  // Three line feeds on the bottom row bring in blank rows 23 to 25, so the cells around the text
  // are known.
  Stdout("\r\n\r\n\r\n");
  ScreenGotoXY(60, 23);
  std::string text = "abcdefghijklmnopqrstuvwxyz0123";
  WriteScreenText(text);
  // Columns 60 to 80 take 21 of the 30 characters, and the other 9 run on into row 24.
  EXPECT_EQ(Picture(23).substr(59), text.substr(0, 21));
  EXPECT_EQ(Picture(24).substr(0, 10), text.substr(21) + " ");
  EXPECT_EQ(ScreenWhereX(), 60);
  EXPECT_EQ(ScreenWhereY(), 23);
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, WriteScreenTextLeavesTheCursorAfterAShortText) {
  Stdout("\r\n");
  WriteScreenText("Press");
  EXPECT_EQ(ScreenWhereX(), 6);
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, TextIsCutAt80Characters) {
  Stdout("\r\n\r\n");
  ScreenGotoXY(1, 24);
  // The five characters past 80 are dropped instead of running on, which is why row 25 stays
  // blank.
  WriteScreenText(std::string(85, 'q'));
  EXPECT_EQ(Picture(24), std::string(80, 'q'));
  EXPECT_EQ(Picture(25), Spaces(80));
  EXPECT_EQ(ScreenWhereX(), 1);
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, ReadScreenTextLimits) {
  Stdout("\r\n\r\n");
  // An end before the start gives an empty string, an end past the row is cut to column 80, and
  // row 0 reads as unknown cells.
  EXPECT_EQ(ReadScreenText(5, 4, 24), "");
  EXPECT_EQ(ReadScreenText(1, 20, 24), Spaces(20));
  EXPECT_EQ(ReadScreenText(1, 200, 24).size(), 80u);
  EXPECT_EQ(ReadScreenText(1, 3, 0), std::string(3, kUnknownCell));
}

TEST_F(ScreenTest, GotoOutsideTheScreenIsIgnored) {
  ScreenGotoXY(7, 12);
  // Each of these lies just outside in one direction: past the last column, below the last row,
  // before the first column.
  ScreenGotoXY(81, 3);
  ScreenGotoXY(3, 26);
  ScreenGotoXY(0, 3);
  EXPECT_EQ(ScreenWhereX(), 7);
  EXPECT_EQ(ScreenWhereY(), 12);
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, PutCharsKeepsTheAttributesAndTheCursor) {
  Stdout("\r\n");
  PutText(3, 25, MakeAttribute(14, 1), "abc");
  PutChars(4, 25, "X");
  EXPECT_EQ(ReadScreenText(3, 5, 25), "aXc");
  EXPECT_EQ(ScreenWhereX(), 1);
  // The background goes in the high four bits: 1 * 16 + 14 = 0x1E.
  EXPECT_EQ(MakeAttribute(14, 1), 0x1E);
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, CopyScreenBlockOverlapping) {
  Stdout("abcdef\r\n012345\r\n");
  // The target's first row is the source's second. Copied row by row from the top without keeping
  // the source, row 25 would receive "01ab" instead of "0123".
  CopyScreenBlock(1, 23, 4, 24, 3, 24);
  EXPECT_EQ(ReadScreenText(1, 6, 24), "01abcd");
  EXPECT_EQ(ReadScreenText(1, 6, 25), Spaces(2) + "0123");
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, HelpPromptWithStandardOutputOnTheTerminal) {
  // More lines than the screen has rows, so the body has scrolled and its last line stands on row
  // 24. Five more line feeds follow, the empty screen lines included, but the first of them starts
  // from there, and row 24 minus the four before "Happy Checking!" is row 20.
  for (int i = 0; i < 30; ++i) Stdout("body line " + std::to_string(i) + "\r\n");
  WriteScreenLine("");
  WriteScreenText("Press ESCAPE to quit, any other key for exit codes...");
  ExpectTerminalShowsPicture();
  WriteScreenLine("");
  Stdout("\r\nHappy Checking! \x02\r\n");
  ExpectTerminalShowsPicture();
  // The prompt on a row of its own, set off by an empty row from the body
  // and followed by the empty line of the help.
  EXPECT_EQ(Picture(20).substr(0, 13), "body line 29 ");
  EXPECT_EQ(Picture(21), Spaces(80));
  EXPECT_EQ(Picture(22).substr(0, 6), "Press ");
  EXPECT_EQ(Picture(23), Spaces(80));
  EXPECT_EQ(Picture(24).substr(0, 16), "Happy Checking! ");
}

TEST_F(ScreenTest, HelpPromptWithStandardOutputRedirected) {
  WriteScreenLine("");
  WriteScreenText("Press ESCAPE to quit, any other key for exit codes...");
  WriteScreenLine("");
  ExpectTerminalShowsPicture();
  Sync();
  // The prompt is on a row of its own, the cursor at the start of the next.
  EXPECT_EQ(term_.Row(24).substr(0, 54), "Press ESCAPE to quit, any other key for exit codes... ");
  EXPECT_EQ(term_.col, 1);
  EXPECT_EQ(term_.row, 25);
}

TEST_F(ScreenTest, ShowScreenErrorOnTheBottomRowScrollsAndCleansUp) {
  // Two readings one second apart give a delay factor of 1.
  scope_.console.times = {TimeOfDay{1, 0, 0, 0}, TimeOfDay{1, 0, 1, 0}};
  Stdout("\r\n");
  ScreenGotoXY(60, 25);
  std::string message = "Insufficient memory for Screen Copy/Move";
  ShowScreenError(message);
  // It made the screen scroll: the position moved up one row with it.
  EXPECT_EQ(ScreenWhereX(), 60);
  EXPECT_EQ(ScreenWhereY(), 24);
  // The message has 40 characters: 21 fitted from column 60 on and 19 ran on into the next row.
  // Both parts must be blank again.
  EXPECT_EQ(ReadScreenText(60, 80, 24), Spaces(21));
  EXPECT_EQ(ReadScreenText(1, 19, 25), Spaces(19));
  EXPECT_NE(scope_.console.written.find('\a'), std::string::npos);
  ExpectTerminalShowsPicture();
  // The message stood for 3 seconds: 300 steps after the calibration.
  EXPECT_EQ(scope_.console.delays.size(), 1u + 2u + 300u);
}

TEST_F(ScreenTest, CursorShapes) {
  CursorHide();
  Sync();
  EXPECT_FALSE(term_.cursorVisible);
  CursorShow();
  Sync();
  EXPECT_TRUE(term_.cursorVisible);
  CursorHide();
  // Restoring must undo a hide without a CursorShow before it, as Terminate relies on when no
  // handler runs.
  CursorRestore();
  Sync();
  EXPECT_TRUE(term_.cursorVisible);
}

TEST_F(ScreenTest, NoCursorSequencesForADumbTerminal) {
  scope_.console.cursorControl = false;
  CursorHide();
  CursorShow();
  CursorRestore();
  EXPECT_EQ(scope_.console.written, "");
}

TEST_F(ScreenTest, DumbTerminalGetsNoSequencesButTheSamePicture) {
  scope_.console.cursorControl = false;
  Stdout("first line\r\n");
  ScreenGotoXY(5, 25);
  WriteScreenText("abc");
  ScreenGotoXY(2, 25);
  WriteScreenLine("xy");
  // Looked at before the comparison below, whose Sync empties the written bytes. The model would
  // accept cursor sequences and not report them.
  EXPECT_EQ(scope_.console.written.find('\x1b'), std::string::npos);
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, LineFeedWithoutOutputMapping) {
  // The device and the model each have this setting. Changed on one side only, the columns would
  // part at the first bare line feed.
  scope_.console.lineFeedReturns = false;
  ResetScreenState();
  term_.lineFeedReturns = false;
  Stdout("\r\n");
  ScreenGotoXY(40, 25);
  WriteScreenLine("tail");
  ScreenGotoXY(10, 25);
  WriteScreenLine("");
  ExpectTerminalShowsPicture();
}

TEST_F(ScreenTest, AChildOnTheTerminalMakesThePictureUnknown) {
  Stdout("line\r\n\r\n");
  // The row is known to be blank first, so the unknown cells afterwards are the child's doing and
  // not the state at the start.
  EXPECT_EQ(ReadScreenText(1, 20, 24), Spaces(20));
  ChildHadTerminal();
  EXPECT_EQ(ReadScreenText(1, 20, 24), std::string(20, kUnknownCell));
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 25);
}

TEST_F(ScreenTest, AResizeMakesThePictureUnknown) {
  Stdout("line\r\n\r\n");
  // Only the device's row count changes; the calls below have to notice it themselves.
  scope_.console.rows = 40;
  EXPECT_EQ(ScreenRows(), 40);
  EXPECT_EQ(ScreenWhereY(), 40);
  EXPECT_EQ(ReadScreenText(1, 20, 39), std::string(20, kUnknownCell));
}

// The terminal's cursor is really higher up than the bottom row (a fresh
// terminal): picture and terminal still agree relative to the cursor.
class ScreenFromTheTopTest : public ScreenTest {
 protected:
  ScreenFromTheTopTest() : ScreenTest(25, 3) {}
};

TEST_F(ScreenFromTheTopTest, AgreesRelativeToTheCursor) {
  // The terminal goes from row 3 to row 8 without scrolling, while the picture scrolls five times
  // on row 25. The two then differ by 17 rows.
  for (int i = 0; i < 5; ++i) Stdout("line " + std::to_string(i) + "\r\n");
  WriteScreenLine("");
  WriteScreenText("Press ESCAPE to quit, any other key for exit codes...");
  WriteScreenLine("");
  ExpectTerminalShowsPicture();
  ScreenGotoXY(60, ScreenWhereY() - 1);
  WriteScreenText(std::string(30, 'w'));
  ExpectTerminalShowsPicture();
}

// The blank-line rule: an empty line is written unless the row above the
// cursor shows 20 spaces.
struct BlankLineCase {
  const char* name;
  bool terminal;
  int rows;
  std::string stdoutBytes;  // written through standard output on the terminal
  bool emptyLineWritten;
};
void PrintTo(const BlankLineCase& c, std::ostream* os) { *os << c.name; }  // a case shows as its name

// Unknown cells are not spaces, so with nothing shown the line is written. The 25 spaces pass
// because columns 1 to 20 are blank, and "tail" starts at column 21, beyond the test. A full row
// followed by CR LF leaves its text directly above the cursor. On a screen of one row the row
// above is row 0, which reads as unknown.
const BlankLineCase kBlankLineCases[] = {
    {"no_terminal", false, 25, "", true},
    {"redirected_nothing_shown", true, 25, "", true},
    {"after_a_message", true, 25, "Output file \"x\" created.\r\n", true},
    {"after_an_empty_line", true, 25, "text\r\n\r\n", false},
    {"after_spaces_only", true, 25, "text\r\n" + std::string(25, ' ') + "\r\n", false},
    {"text_after_column_20_is_not_looked_at", true, 25, "x\r\n" + std::string(20, ' ') + "tail\r\n", false},
    {"after_a_full_row", true, 25, std::string(80, 'x') + "\r\n", true},
    {"cursor_on_the_top_row", true, 1, "\r\n\r\n", true},
};

class BlankLineRuleTest : public ::testing::TestWithParam<BlankLineCase> {};

TEST_P(BlankLineRuleTest, DecidesByWhatTheScreenShows) {
  FakeConsoleScope scope(GetParam().terminal, GetParam().rows);
  // Only the picture is fed here; the rule looks at nothing else, so no model terminal is needed.
  EchoToScreen(GetParam().stdoutBytes);
  bool write = ReadScreenText(1, 20, ScreenWhereY() - 1) != std::string(20, ' ');
  EXPECT_EQ(write, GetParam().emptyLineWritten);
}

// The case names become parts of test names, where googletest takes letters, digits and
// underscores; they must also differ from each other.
INSTANTIATE_TEST_SUITE_P(Screen, BlankLineRuleTest, ::testing::ValuesIn(kBlankLineCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ScreenWithoutTerminal, WritesGoNowhere) {
  FakeConsoleScope scope(/*present=*/false);
  WriteScreenLine("x");
  WriteScreenText("Press");
  CursorHide();
  EXPECT_EQ(scope.console.written, "");
  // Even after two writes the picture holds nothing, and the row count falls back to 25.
  EXPECT_EQ(ReadScreenText(1, 5, ScreenWhereY() - 1), std::string(5, kUnknownCell));
  EXPECT_EQ(ScreenRows(), 25);
}

}  // namespace
}  // namespace filsift
