/*
 * Checks the line tests and the entry copying at two levels. The ClassifyListLine tests need no
 * files: they build a ListLine by hand and pass the phrase and column in. The CopyEntry tests run
 * real files through a loop that classifies a head line, copies its entry and attributes the
 * growth of the output file to that entry. Their expected bytes come from hand-written cases and
 * from a seeded generator that records what each entry should become. ClassifyLine takes its
 * phrase and column from the global State, so tests that go through it set those first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/entries.h"
#include "core/run_state.h"
#include "test_support.h"

namespace filsift {
namespace {

const std::string kPhrase = kDefaultPhrase;

// A line as the reader hands it over: held up to kLineHeldMax bytes, with its
// facts taken over the whole line.
ListLine Line(const std::string& s) {
  ListLine l;
  l.held = s.substr(0, kLineHeldMax);
  l.text = l.held;
  // The whole line's length, not the held part's. ClassifyListLine compares it with the end of the
  // phrase before it touches text, so a line too short for the phrase is refused without reading
  // past its end.
  l.length = s.size();
  l.hasBar = s.find('|') != std::string::npos;
  size_t last = s.find_last_not_of(' ');
  // Counted from 1, with 0 for an empty line or one of spaces alone. This makes it comparable with
  // a column: 33 characters give 33, below column 34, so the area is empty; a character in column
  // 34 gives 34 and it is not.
  l.lastNonSpace = last == std::string::npos ? 0 : last + 1;
  return l;
}

// `name` padded with spaces so that `desc` starts at `column`.
std::string At(int column, const std::string& desc, const std::string& name = "FILE.ZIP") {
  std::string s = name;
  // Pads or cuts to column - 1 characters, so column must be at least 1. For column 34, FILE.ZIP
  // gets 25 spaces and desc begins at index 33; a name longer than 33 characters would lose its
  // end.
  s.resize(static_cast<size_t>(column - 1), ' ');
  return s + desc;
}

TEST(ClassifyListLine, ContinuationTest) {
  std::string longBar(10000, 'x');
  longBar[9500] = '|';
  struct Case {
    std::string line;
    bool want;
  } cases[] = {
      {"  more description", true},
      {" ", true},
      {"     ", true},  // a line of spaces is no blank line
      {"FILE.ZIP  12345  | more", true},
      {"x|y", true},
      {"|", true},
      {"FILE.ZIP  plain description", false},
      {"\tindented with a tab", false},
      {"", false},
      {longBar, true},  // the "|" lies beyond what is held
      {std::string(10000, 'x'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyListLine(Line(c.line), ContinuationTest, kPhrase, 34), c.want)
        << "\"" << c.line.substr(0, 40) << "\"";
}

TEST(ClassifyListLine, PhraseMode) {
  // Differs from the phrase in the case of its first letter alone, which is the letter
  // ClassifyListLine tests before it compares the rest.
  std::string lower = kPhrase;
  lower[0] = 'd';
  std::string longLine = At(34, kPhrase) + std::string(6000, 'y');
  // With column 34 the phrase begins at index 33. The line of 20 characters fails the length test
  // before index 33 is read, and the line that ends one short fails it by a single character. Text
  // after the phrase never changes the verdict.
  struct Case {
    const char* what;
    std::string line;
    std::string phrase;
    int column;
    bool want;
  } cases[] = {
      {"at column 34", At(34, kPhrase), kPhrase, 34, true},
      {"at 34 with more text after it", At(34, kPhrase + " more text"), kPhrase, 34, true},
      {"at column 33", At(33, kPhrase), kPhrase, 34, false},
      {"at column 35", At(35, kPhrase), kPhrase, 34, false},
      {"small d", At(34, lower), kPhrase, 34, false},
      {"line of 20 characters", std::string(20, 'x'), kPhrase, 34, false},
      {"line ends inside the phrase", At(34, kPhrase.substr(0, 20)), kPhrase, 34, false},
      {"line ends one short", At(34, kPhrase.substr(0, kPhrase.size() - 1)), kPhrase, 34, false},
      {"empty line", "", kPhrase, 34, false},
      {"column 1", kPhrase, kPhrase, 1, true},
      {"column 80, phrase on a longer line", At(80, kPhrase), kPhrase, 80, true},
      {"column 80, line of 80", std::string(80, 'x'), kPhrase, 80, false},
      {"phrase with its own spaces", At(34, "  none  "), "  none  ", 34, true},
      {"no trimming of the phrase", At(34, "none"), "  none  ", 34, false},
      {"line longer than held", longLine, kPhrase, 34, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyListLine(Line(c.line), MissingDescTest, c.phrase, c.column), c.want)
        << c.what;
}

TEST(ClassifyListLine, EmptyAreaMode) {
  // The x stands in column 6034, after 6000 spaces. The verdict has to come from lastNonSpace,
  // since the held text may show nothing but spaces from column 34 on.
  std::string farText = At(34, std::string(6000, ' ')) + "x";
  // The answer is true when lastNonSpace is below the column. A tab counts as text because the
  // helper skips spaces alone, and an empty line passes at column 34 because 0 is below 34.
  struct Case {
    const char* what;
    std::string line;
    int column;
    bool want;
  } cases[] = {
      {"33 characters", std::string(33, 'x'), 34, true},
      {"40 characters, spaces from 34", At(34, std::string(7, ' ')), 34, true},
      {"tab in column 34", At(34, "\t"), 34, false},
      {"tab after spaces", At(34, "   \t  "), 34, false},
      {"text in column 34", At(34, "x"), 34, false},
      {"text at the end of a long area", At(34, std::string(40, ' ') + "x"), 34, false},
      {"empty line", "", 34, true},
      {"column 1, spaces only", "    ", 1, true},
      {"column 1, text", "x", 1, false},
      {"column 80, 79 characters", std::string(79, 'x'), 80, true},
      {"column 80, 80 characters", std::string(80, 'x'), 80, false},
      {"text beyond what is held", farText, 34, false},
      {"spaces beyond what is held", At(34, std::string(6000, ' ')), 34, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyListLine(Line(c.line), MissingDescTest, "", c.column), c.want) << c.what;
}

// ClassifyLine reads the run's phrase and column; the pass's PhraseLen
// selects the mode.
TEST(ClassifyLine, UsesRunSettings) {
  State.NoDescPhrase = "none";
  State.DescColumn = 10;
  PassContext ctx;
  // ClassifyLine asks just whether this is above 0; the text it compares is State.NoDescPhrase,
  // whatever the number.
  ctx.PhraseLen = 4;
  ctx.CurrentLine = Line(At(10, "none"));
  EXPECT_TRUE(ClassifyLine(ctx, MissingDescTest));
  ctx.CurrentLine = Line(At(11, "none"));
  EXPECT_FALSE(ClassifyLine(ctx, MissingDescTest));
  ctx.CurrentLine = Line(At(10, "   "));
  EXPECT_FALSE(ClassifyLine(ctx, MissingDescTest));
  // The same line as just before, now in empty-area mode: its last non-space is the P in column 8,
  // below column 10, so the verdict turns from false to true.
  ctx.PhraseLen = 0;
  EXPECT_TRUE(ClassifyLine(ctx, MissingDescTest));
  ctx.CurrentLine = Line(" x");
  EXPECT_TRUE(ClassifyLine(ctx, ContinuationTest));
  // State outlives this test, so the defaults go back for whatever runs after it in the same
  // program.
  State.NoDescPhrase = kDefaultPhrase;
  State.DescColumn = kDefaultColumn;
}

// Runs whole lists through CopyEntry with real files in a temporary directory. The three files are
// members, not locals of Split, so that TearDown can reach one that is still open.
class CopyEntryTest : public test_support::TempDirTest {
 protected:
  CopyEntryTest() : TempDirTest("filsift_entries") {}
  void SetUp() override {
    // A fatal failure inside the base SetUp returns from that function alone; the macro makes this
    // one stop as well.
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    State.NoDescPhrase = kDefaultPhrase;
    State.DescColumn = kDefaultColumn;
  }
  void TearDown() override {
    // Split normally leaves all three closed, and closed ones are passed over. Any still open is
    // closed before the base class tears down.
    for (TextFile* f : {&in_, &dest_[0], &dest_[1]})
      if (ModeOf(*f) != FileMode::kClosed) CloseFile(*f);
    TempDirTest::TearDown();
  }

  struct Entry {
    std::string bytes;  // as written, CR LF ends
    // Index into dest_ and Result::files: 1 when the head lacks its description, 0 otherwise.
    int dest;
    bool missing;  // the head line's verdict
  };
  struct Result {
    std::vector<Entry> entries;
    std::string files[2];
  };

  // The check pass's loop: classify the head line, send the entry to file 1
  // when it lacks its description, else to file 0. Each entry's bytes are
  // taken from the growth of its file.
  Result Split(const std::string& input, unsigned phraseLen, size_t inBuffer = 1024) {
    Result r;
    std::string inPath = Make("in.bbs", input);
    AssignFile(in_, inPath, inBuffer);
    EXPECT_EQ(ResetFile(in_), 0);
    std::string paths[2] = {Path("desc.txt"), Path("nodesc.txt")};
    for (int i = 0; i < 2; ++i) {
      AssignFile(dest_[i], paths[i], 1024);
      EXPECT_EQ(RewriteFile(dest_[i]), 0);
    }
    PassContext ctx;
    ctx.PhraseLen = phraseLen;
    bool atEnd = false;
    EXPECT_EQ(EndOfText(in_, atEnd), 0);
    // CopyEntry expects the head line to be in CurrentLine already, so the first line is read
    // before the loop. A list without text has no head, and the loop is skipped with no entries
    // recorded.
    if (!atEnd) {
      EXPECT_EQ(ReadListLine(in_, ctx.CurrentLine), 0);
      // How many bytes of each output file are already credited to an entry. Two entries A.ZIP and
      // B.ZIP of 7 bytes each, both sent to one file, move its count from 0 to 7 to 14, and the
      // second is the text from offset 7 on.
      size_t seen[2] = {0, 0};
      // The bound turns a CopyEntry that never clears KeepGoing into a failed expectation after
      // the loop instead of a test that hangs.
      for (int guard = 0; ctx.KeepGoing && guard < 100000; ++guard) {
        // Has to come before CopyEntry, which replaces CurrentLine with the head of the next
        // entry.
        bool missing = ClassifyLine(ctx, MissingDescTest);
        int d = missing ? 1 : 0;
        CopyEntry(ctx, dest_[d], in_);
        // The file is read back by name on the next line. Text still in the writer's buffer would
        // be missing there and would be credited to a later entry.
        EXPECT_EQ(FlushFile(dest_[d]), 0);
        std::string now = Read(paths[d]);
        r.entries.push_back({now.substr(seen[d]), d, missing});
        seen[d] = now.size();
      }
      EXPECT_FALSE(ctx.KeepGoing);
    }
    EXPECT_EQ(CloseFile(in_), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(CloseFile(dest_[i]), 0);
      r.files[i] = Read(paths[i]);
    }
    return r;
  }
  static std::vector<std::string> Bytes(const Result& r) {
    std::vector<std::string> v;
    for (const Entry& e : r.entries) v.push_back(e.bytes);
    return v;
  }

  TextFile in_, dest_[2];
};

TEST_F(CopyEntryTest, EntryBoundaries) {
  std::string longBar(10000, 'c');
  longBar[0] = 'c';
  // The line starts with a letter, so the bar at index 9000 is all that makes it a continuation.
  longBar[9000] = '|';
  std::string longHead = "LONG.ZIP " + std::string(9000, 'h');
  // Two blank lines traced: the first sets blankRead and is written, then the second is read and
  // returned as a head without any test. The next call starts with blankRead false, so a third
  // blank line ends that entry. Expected bytes have CR LF throughout because the writer ends lines
  // that way, whatever ended them in the input. The literal is split after \x1A where B follows,
  // since B would be read as another hex digit.
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> entries;
  } cases[] = {
      {"WildCat: spaced lines, blank line, last line without end",
       "A.ZIP  one\r\n  two\r\n  three\r\n\r\nB.ZIP  four",
       {"A.ZIP  one\r\n  two\r\n  three\r\n\r\n", "B.ZIP  four\r\n"}},
      {"PCBoard: bar lines, next head directly",
       "A.ZIP  one\r\n           | two\r\nx| three\r\nB.ZIP  four\r\n           | five\r\n",
       {"A.ZIP  one\r\n           | two\r\nx| three\r\n", "B.ZIP  four\r\n           | five\r\n"}},
      {"mixed: bar and spaced lines, then a blank line",
       "A.ZIP  one\r\n | two\r\n  three\r\n\r\nB.ZIP  four\r\nC.ZIP  five\r\n",
       {"A.ZIP  one\r\n | two\r\n  three\r\n\r\n", "B.ZIP  four\r\n", "C.ZIP  five\r\n"}},
      {"two blank lines: the second heads an entry",
       "A.ZIP  one\r\n\r\n\r\nB.ZIP  two\r\n",
       {"A.ZIP  one\r\n\r\n", "\r\n", "B.ZIP  two\r\n"}},
      {"three blank lines: the third ends the blank entry",
       "A.ZIP  one\r\n\r\n\r\n\r\nB.ZIP  two\r\n",
       {"A.ZIP  one\r\n\r\n", "\r\n\r\n", "B.ZIP  two\r\n"}},
      {"blank head with a spaced line after it",
       "A.ZIP\r\n\r\n\r\n  more\r\nB.ZIP\r\n",
       {"A.ZIP\r\n\r\n", "\r\n  more\r\n", "B.ZIP\r\n"}},
      {"a line of spaces does not end the entry",
       "A.ZIP  one\r\n     \r\nB.ZIP  two\r\n",
       {"A.ZIP  one\r\n     \r\n", "B.ZIP  two\r\n"}},
      {"after a blank line a spaced line is a head",
       "A.ZIP  one\r\n\r\n  B.ZIP  two\r\n  more\r\nC.ZIP\r\n",
       {"A.ZIP  one\r\n\r\n", "  B.ZIP  two\r\n  more\r\n", "C.ZIP\r\n"}},
      {"after a blank line a bar line is a head",
       "A.ZIP  one\r\n\r\nB.ZIP  a|b\r\n| more\r\nC.ZIP\r\n",
       {"A.ZIP  one\r\n\r\n", "B.ZIP  a|b\r\n| more\r\n", "C.ZIP\r\n"}},
      {"a would-be head with a bar joins the entry before",
       "A.ZIP  one\r\n  two\r\nB.ZIP  a|b\r\nC.ZIP\r\n",
       {"A.ZIP  one\r\n  two\r\nB.ZIP  a|b\r\n", "C.ZIP\r\n"}},
      {"first line begins with a space", "  A.ZIP\r\nB.ZIP\r\n", {"  A.ZIP\r\n", "B.ZIP\r\n"}},
      {"one line", "A.ZIP", {"A.ZIP\r\n"}},
      {"one empty line", "\r\n", {"\r\n"}},
      {"blank line at the end", "A.ZIP\r\n\r\n", {"A.ZIP\r\n\r\n"}},
      {"CR alone and LF alone", "A.ZIP\r  two\n\nB.ZIP\r", {"A.ZIP\r\n  two\r\n\r\n", "B.ZIP\r\n"}},
      {"Ctrl-Z ends the text", "A.ZIP\r\n  two\r\n\x1A" "B.ZIP\r\n", {"A.ZIP\r\n  two\r\n"}},
      {"Ctrl-Z after a blank line", "A.ZIP\r\n\r\n\x1A\r\nB.ZIP\r\n", {"A.ZIP\r\n\r\n"}},
      {"long bar line stays with its entry", "A.ZIP\r\n" + longBar + "\r\nB.ZIP\r\n",
       {"A.ZIP\r\n" + longBar + "\r\n", "B.ZIP\r\n"}},
      {"long head line copied whole", "A.ZIP\r\n" + longHead + "\r\n  more\r\n",
       {"A.ZIP\r\n", longHead + "\r\n  more\r\n"}},
      {"empty file", "", {}},
      {"only Ctrl-Z", "\x1A", {}},
  };
  // Five bytes are fewer than most of these lines take, so the same entries must come out when a
  // line does not fit the input buffer.
  for (size_t buffer : {size_t{1024}, size_t{5}}) {
    for (const Case& c : cases) {
      Result r = Split(c.input, static_cast<unsigned>(kPhrase.size()), buffer);
      EXPECT_EQ(Bytes(r), c.entries) << c.what << ", buffer " << buffer;
    }
  }
}

// The head line alone decides; the whole entry goes with it.
TEST_F(CopyEntryTest, EntryGoesWhereItsHeadSends) {
  std::string nodesc = At(34, kPhrase) + "\r\n  but here is text\r\n | and more\r\n";
  // Carries the phrase on its second line, which must not count: a continuation line is never put
  // to the description test.
  std::string desc = At(34, "A real description.") + "\r\n  " + kPhrase + "\r\n";
  // The first bare line end closes the described entry; the second is a blank head, an entry by
  // itself, because X.ZIP does not continue it. That makes four entries.
  std::string input = nodesc + desc + "\r\n" + "\r\n" + At(34, kPhrase, "X.ZIP") + "\r\n";
  Result r = Split(input, static_cast<unsigned>(kPhrase.size()));
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.files[1], nodesc + At(34, kPhrase, "X.ZIP") + "\r\n");
  // The blank line stays with its entry; the blank head after it counts as
  // described.
  EXPECT_EQ(r.files[0], desc + "\r\n" + "\r\n");
  // Empty-area mode: the blank head lacks its description.
  r = Split("A.ZIP\r\n\r\n\r\nB.ZIP" + std::string(30, ' ') + "x\r\n", 0);
  // Stops here on a wrong count, as the lines below index the entries. The x of the last entry
  // stands in column 36, after 5 letters and 30 spaces, so its area is not empty.
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_TRUE(r.entries[0].missing);
  EXPECT_TRUE(r.entries[1].missing);
  EXPECT_FALSE(r.entries[2].missing);
}

// A small deterministic generator of a list that mixes the layouts, line
// ends, blank entries, long lines and a final Ctrl-Z.
struct Generated {
  // The list as fed to Split, with mixed line ends; entries and missing run in parallel, one
  // element for each entry in input order.
  std::string input;
  std::vector<std::string> entries;  // expected bytes of each entry
  std::vector<bool> missing;
};

Generated MixedList(uint32_t seed, int count) {
  // Advances the by-value seed on every call, so a seed gives the same list each time, but adding
  // or moving a call changes everything generated after it. The upper 16 bits are used because the
  // low bits of such a generator repeat after short periods.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  Generated g;
  bool afterBlank = true;  // the first line heads an entry, whatever it holds
  bool lastEndedCr = false;
  size_t lastEndLen = 0;
  auto put = [&](const std::string& text, std::string& entry) {
    static const char* kEnds[] = {"\r\n", "\r", "\n"};
    unsigned e = next(3);
    // A CR followed by LF is one line end: an empty line after a CR needs
    // another end than LF alone.
    if (lastEndedCr && text.empty() && e == 2) e = 0;
    // The input gets the drawn line end while the expected entry gets CR LF, the form the writer
    // gives every line.
    g.input += text + kEnds[e];
    lastEndedCr = e == 1;
    lastEndLen = e == 0 ? 2 : 1;
    entry += text + "\r\n";
  };
  for (int i = 0; i < count; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    bool noDesc = next(3) == 0;
    std::string head;
    // An odd head is allowed just after a blank line. Elsewhere a head that is blank, spaced or
    // holds a bar would be joined to the entry above, and the expected entries would be wrong.
    unsigned shape = afterBlank ? next(6) : 0;
    switch (shape) {
      // The leading space shifts everything by one, so At(33) puts the description in column 34.
      case 1: head = " " + At(33, noDesc ? kPhrase : "spaced head", name); break;
      case 2: head = At(34, noDesc ? kPhrase + " |" : "head with | bar", name); break;
      // An empty line cannot hold the phrase, so in phrase mode it counts as described whatever
      // was drawn.
      case 3: head = ""; noDesc = false; break;
      default:
        head = At(34, noDesc ? kPhrase : "Some text.", name);
        // Text appended after the description leaves the verdict alone.
        if (next(10) == 0) head += std::string(next(2) ? 5000 : 200, 'h');
        break;
    }
    std::string entry;
    put(head, entry);
    // Up to three lines, each beginning with a space or holding a bar, so none of them can start
    // an entry of its own.
    for (unsigned k = next(4); k > 0; --k) {
      switch (next(5)) {
        case 0: put("    ", entry); break;
        case 1: put("x| bar line " + std::to_string(k), entry); break;
        case 2: put(std::string(31, ' ') + "| pcb line", entry); break;
        case 3: put(std::string(4500, 'c') + "|", entry); break;
        default: put("  continued " + std::to_string(k), entry); break;
      }
    }
    afterBlank = next(2) == 0;
    if (afterBlank) put("", entry);
    g.entries.push_back(entry);
    g.missing.push_back(noDesc);
  }
  // A last line that is not blank goes without its line end; then an end
  // mark and text behind it.
  if (!afterBlank) g.input.resize(g.input.size() - lastEndLen);
  g.input += "\x1A" "GARBAGE.ZIP  never read\r\n";
  return g;
}

// Every line read is written exactly once, in order, to the file of its
// entry.
TEST_F(CopyEntryTest, MixedListEveryLineOnce) {
  for (uint32_t seed : {1u, 7u, 2024u}) {
    Generated g = MixedList(seed, 400);
    for (size_t buffer : {size_t{1024}, size_t{17}}) {
      Result r = Split(g.input, static_cast<unsigned>(kPhrase.size()), buffer);
      // Fatal on a mismatch: equal lists also mean equal counts, which keeps g.missing[i] in range
      // below.
      ASSERT_EQ(Bytes(r), g.entries) << "seed " << seed << ", buffer " << buffer;
      std::string files[2];
      for (size_t i = 0; i < r.entries.size(); ++i) {
        EXPECT_EQ(r.entries[i].missing, g.missing[i]) << "entry " << i << ", seed " << seed;
        // Rebuilds each output from its entries in input order. Comparing it with the closed file
        // shows that nothing was written there beyond the pieces credited to entries.
        files[r.entries[i].dest] += r.entries[i].bytes;
      }
      EXPECT_EQ(r.files[0], files[0]) << "seed " << seed;
      EXPECT_EQ(r.files[1], files[1]) << "seed " << seed;
      std::string all;
      for (const std::string& e : g.entries) all += e;
      EXPECT_EQ(r.files[0].size() + r.files[1].size(), all.size());
      // Looks at the generator's own expected text; with the byte comparison above, it shows that
      // nothing behind the Ctrl-Z was copied.
      EXPECT_EQ(all.find("GARBAGE"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace filsift
