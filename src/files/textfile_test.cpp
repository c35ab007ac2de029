#include "files/textfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos.h"
#include "platform/file_calls.h"
#include "test_support.h"

namespace filsift {
namespace {

class TextFileTest : public test_support::TempDirTest {
 protected:
  TextFileTest() : TempDirTest("filsift_textfile") {}
  void TearDown() override {
    if (ModeOf(in_) != FileMode::kClosed) CloseFile(in_);
    if (ModeOf(out_) != FileMode::kClosed) CloseFile(out_);
    TempDirTest::TearDown();
  }

  // Reads every line the way the check pass does (end-of-text test, then
  // read) and copies each to a second file.
  struct Copied {
    std::vector<std::string> lines;  // the text of each line, as handed over
    std::vector<ListLine> meta;      // the facts of each line (its text is a view gone stale)
    std::string written;
  };
  Copied ReadAndCopy(const std::string& content, size_t inBuffer, size_t outBuffer) {
    Copied c;
    std::string inPath = Make("in.txt", content);
    AssignFile(in_, inPath, inBuffer);
    EXPECT_EQ(ResetFile(in_), 0);
    AssignFile(out_, Path("out.txt"), outBuffer);
    EXPECT_EQ(RewriteFile(out_), 0);
    for (int guard = 0; guard < 100000; ++guard) {
      bool atEnd = false;
      EXPECT_EQ(EndOfText(in_, atEnd), 0);
      if (atEnd) break;
      ListLine line;
      EXPECT_EQ(ReadListLine(in_, line), 0);
      c.lines.emplace_back(line.text);
      c.meta.push_back(line);
      EXPECT_EQ(WriteListLine(out_, line, in_), 0);
    }
    EXPECT_EQ(CloseFile(in_), 0);
    EXPECT_EQ(CloseFile(out_), 0);
    c.written = Read(Path("out.txt"));
    return c;
  }

  TextFile in_, out_;
};

using test_support::CrLfLines;
using test_support::InChild;

TEST_F(TextFileTest, LineEndsAndEndOfText) {
  const std::string line300(300, 'w');
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "a\r\nbb\r\n", {"a", "bb"}},
      {"CR alone", "a\rbb\r", {"a", "bb"}},
      {"LF alone", "a\nbb\n", {"a", "bb"}},
      {"mixed ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"final line without end", "a\r\nlast", {"a", "last"}},
      {"empty file", "", {}},
      {"only Ctrl-Z", "\x1A", {}},
      {"one empty line", "\r\n", {""}},
      {"blank lines kept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"CR CR LF is two ends", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"Ctrl-Z after a line end", "a\r\n\x1A" "b\r\nc\r\n", {"a"}},
      {"Ctrl-Z inside a line", "a\r\nxy\x1Az\r\n", {"a", "xy"}},
      {"Ctrl-Z after CR", "a\r\x1A\nb", {"a"}},
      {"tabs and high bytes are text", "\tx\xE9\xFF y \r\n", {"\tx\xE9\xFF y "}},
      {"control bytes other than the line stops are text, also in a long line",
       "\x01" "abc\tdef\x1F" "ghi\x1B" "jkl\x80mno\xFFpqr\x19stu\x1Bvwx\tyz\r\n\t\x7F\r\n",
       {"\x01" "abc\tdef\x1F" "ghi\x1B" "jkl\x80mno\xFFpqr\x19stu\x1Bvwx\tyz", "\t\x7F"}},
      {"spaces only", "   \r\n", {"   "}},
      {"300-character line", "h\r\n" + line300 + "\r\nt", {"h", line300, "t"}},
  };
  // Small buffers put line ends, and CR LF pairs, across buffer boundaries.
  for (size_t buffer : {size_t{1024}, size_t{1}, size_t{2}, size_t{7}}) {
    for (const Case& c : cases) {
      Copied got = ReadAndCopy(c.input, buffer, buffer);
      EXPECT_EQ(got.lines, c.lines) << c.what << ", buffer " << buffer;
      EXPECT_EQ(got.written, CrLfLines(c.lines)) << c.what << ", buffer " << buffer;
    }
  }
}

// A line is handed over as a view of the read buffer where it can be; the
// end-of-text test after it reads the next block, and the line must stay
// what it was (the check pass looks at the first line after that test).
TEST_F(TextFileTest, LineStaysAfterEndOfText) {
  const std::string input = "abc\r\ndefgh\rij\n\r\n" + std::string(5000, 'k') + "\r\nlast";
  const std::vector<std::string> want = {"abc", "defgh", "ij", "", std::string(kLineHeldMax, 'k'),
                                         "last"};
  for (size_t buffer : {size_t{1}, size_t{2}, size_t{5}, size_t{6}, size_t{7}, size_t{1024}}) {
    AssignFile(in_, Make("in.txt", input), buffer);
    ASSERT_EQ(ResetFile(in_), 0);
    std::vector<std::string> got;
    bool atEnd = false;
    while (got.size() < want.size() + 1) {
      ListLine line;
      ASSERT_EQ(ReadListLine(in_, line), 0);
      ASSERT_EQ(EndOfText(in_, atEnd), 0);
      ListLine copy = line;
      got.emplace_back(copy.text);
      EXPECT_EQ(line.text, copy.text);
      if (atEnd) break;
    }
    EXPECT_EQ(got, want) << "buffer " << buffer;
    ASSERT_EQ(CloseFile(in_), 0);
  }
}

TEST_F(TextFileTest, LineFacts) {
  Copied got = ReadAndCopy("ab  \r\n  \r\nx|y\nend", 1024, 1024);
  ASSERT_EQ(got.meta.size(), 4u);
  struct Want {
    uint64_t length, offset, lastNonSpace;
    bool hasBar;
  } want[] = {{4, 0, 2, false}, {2, 6, 0, false}, {3, 10, 3, true}, {3, 14, 3, false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got.meta[i].length, want[i].length) << i;
    EXPECT_EQ(got.meta[i].offset, want[i].offset) << i;
    EXPECT_EQ(got.meta[i].lastNonSpace, want[i].lastNonSpace) << i;
    EXPECT_EQ(got.meta[i].hasBar, want[i].hasBar) << i;
    EXPECT_TRUE(got.meta[i].Whole()) << i;
  }
}

// A line longer than what ListLine holds is carried whole, by its offset in
// the input, and its facts cover the part that is not held.
// A "|" belongs to the line it stands in, wherever it falls against the
// reader's steps through the buffer: just after a line end, at either side
// of a 16-byte step, in a line that goes on in the next block.
TEST_F(TextFileTest, BarBelongsToItsLine) {
  const std::vector<std::pair<std::string, bool>> lines = {
      {"ab", false},
      {"|cd", true},                                  // right after the line end before it
      {std::string(15, 'e') + "|", true},             // the last byte of a step
      {std::string(16, 'f') + "|" + "gh", true},      // the first byte of the next step
      {std::string(40, 'i'), false},                  // a "|" on the next line only
      {"|" + std::string(40, 'j'), true},
      {std::string(33, 'k') + "|" + std::string(30, 'l'), true},
      {"m", false},
  };
  std::string input;
  for (const auto& l : lines) input += l.first + "\r\n";
  for (size_t buffer : {size_t{7}, size_t{16}, size_t{17}, size_t{1024}}) {
    Copied got = ReadAndCopy(input, buffer, 1024);
    ASSERT_EQ(got.meta.size(), lines.size()) << "buffer " << buffer;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(got.lines[i], lines[i].first) << "buffer " << buffer << ", line " << i;
      EXPECT_EQ(got.meta[i].hasBar, lines[i].second) << "buffer " << buffer << ", line " << i;
    }
    EXPECT_EQ(got.written, input) << "buffer " << buffer;
  }
}

TEST_F(TextFileTest, LineLongerThanHeldIsCopiedWhole) {
  std::string longLine(10000, 'L');
  longLine[9000] = '|';
  longLine[9998] = 'z';
  longLine[9999] = ' ';
  std::string spaces = "s" + std::string(9999, ' ');
  std::string exact(kLineHeldMax, 'e');
  std::string input = "head\r\n" + longLine + "\r\n" + spaces + "\n" + exact + "\rtail";
  for (size_t buffer : {size_t{1024}, size_t{13}}) {
    Copied got = ReadAndCopy(input, buffer, buffer);
    ASSERT_EQ(got.meta.size(), 5u) << buffer;
    EXPECT_EQ(got.written, "head\r\n" + longLine + "\r\n" + spaces + "\r\n" + exact + "\r\ntail\r\n")
        << buffer;
    const ListLine& l = got.meta[1];
    EXPECT_EQ(l.length, 10000u);
    EXPECT_EQ(got.lines[1], longLine.substr(0, kLineHeldMax));
    EXPECT_FALSE(l.Whole());
    EXPECT_TRUE(l.hasBar);
    EXPECT_EQ(l.lastNonSpace, 9999u);
    EXPECT_EQ(l.offset, 6u);
    EXPECT_EQ(got.meta[2].lastNonSpace, 1u);
    EXPECT_FALSE(got.meta[2].hasBar);
    EXPECT_TRUE(got.meta[3].Whole());
    EXPECT_EQ(got.lines[4], "tail");
  }
}

// Lines that stand one after the other in the read buffer are copied
// together; lines split between two files, with other text written between
// them and the input's buffer read over, still reach each file whole and in
// order, also when the input is closed before the files are.
TEST_F(TextFileTest, LinesSplitBetweenTwoFilesKeepTheirOrder) {
  const char* ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string input;
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text = i % 11 == 0 ? "" : "line " + std::to_string(i) + std::string(i % 37, i % 5 == 0 ? '|' : 'x');
    if (i == 150) text = std::string(5000, 'L');  // longer than what a line holds
    texts.push_back(text);
    input += text + ends[(i * 7) % 5];
  }
  for (size_t inBuffer : {size_t{16}, size_t{100}, size_t{4096}, size_t{65536}}) {
    for (bool closeInputFirst : {false, true}) {
      TextFile other;
      AssignFile(in_, Make("in.txt", input), inBuffer);
      ASSERT_EQ(ResetFile(in_), 0);
      AssignFile(out_, Path("a.txt"), 512);
      ASSERT_EQ(RewriteFile(out_), 0);
      AssignFile(other, Path("b.txt"), 1 << 20);
      ASSERT_EQ(RewriteFile(other), 0);
      std::string wantA, wantB;
      for (size_t i = 0; i < texts.size(); ++i) {
        bool atEnd = false;
        ASSERT_EQ(EndOfText(in_, atEnd), 0);
        ASSERT_FALSE(atEnd);
        ListLine line;
        ASSERT_EQ(ReadListLine(in_, line), 0);
        // Runs of three lines to each file, and now and then a line of its own.
        const bool toA = (i / 3) % 2 == 0;
        TextFile& dest = toA ? out_ : other;
        std::string& want = toA ? wantA : wantB;
        if (i % 17 == 0) {
          ASSERT_EQ(WriteText(dest, "*\r\n"), 0);
          want += "*\r\n";
        }
        if (i % 23 == 0) {
          ASSERT_EQ(TakeRuns(in_), 0);
        }
        ASSERT_EQ(WriteListLine(dest, line, in_), 0);
        want += texts[i] + "\r\n";
      }
      if (closeInputFirst) {
        ASSERT_EQ(CloseFile(in_), 0);
      }
      ASSERT_EQ(CloseFile(out_), 0);
      ASSERT_EQ(CloseFile(other), 0);
      if (!closeInputFirst) {
        ASSERT_EQ(CloseFile(in_), 0);
      }
      EXPECT_EQ(Read(Path("a.txt")), wantA) << "input buffer " << inBuffer;
      EXPECT_EQ(Read(Path("b.txt")), wantB) << "input buffer " << inBuffer;
    }
  }
}

// A block is written behind the program while the next one fills: a write
// that fails is met by the file's next block, or by its closing, and its
// number is the write's own (a file over the size limit, as a full disk:
// 101). Never lost. A device is written at once.
TEST_F(TextFileTest, FailedWriteBehindIsMet) {
  const std::string path = Path("limited.txt");
  // The run's outcome in a child with a file size limit of 100 bytes: 1 when
  // a write met the failure, 2 when the close did, 3 when neither did, 4
  // when the flush started before the close did (`startFlush`).
  auto limited = [&](const std::string& name, int lines, bool startFlush) {
    return InChild(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit = {100, 100};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
          TextFile f;
          AssignFile(f, name, 64);
          if (RewriteFile(f) != 0) return 8;
          int written = 0;
          for (int i = 0; i < lines && written == 0; ++i) written = WriteText(f, "1234567\n");
          if (written != 0) return written == kRteDiskWrite ? 1 : 7;
          const int started = startFlush ? StartFlushFile(f) : 0;
          if (started != 0) return started == kRteDiskWrite ? 4 : 5;
          const int closed = CloseFile(f);
          if (closed != 0) return closed == kRteDiskWrite ? 2 : 6;
          return 3;
        },
        10);
  };
  struct Case {
    int lines;
    bool startFlush;
    int want;
  } cases[] = {
      {12, false, 3},  // 96 bytes: within the limit
      {12, true, 3},
      {13, false, 2},  // the second block fails; only the close meets it
      {13, true, 2},   // handed over by the flush started, met by the close
      {24, false, 2},  // still the second block, handed over at the close
      {24, true, 4},   // the flush started meets it, before it hands over the third
      {40, false, 1},  // a third block meets the failure during the writing
  };
  for (const Case& c : cases)
    EXPECT_EQ(limited(path, c.lines, c.startFlush), c.want) << c.lines << " lines, flush started " << c.startFlush;
  // /dev/full, a device: the first write that reaches it fails at once.
  auto full = [&](int lines) {
    return InChild(
        [&] {
          TextFile f;
          AssignFile(f, "/dev/full", 64);
          if (RewriteFile(f) != 0) return 8;
          int written = 0;
          for (int i = 0; i < lines && written == 0; ++i) written = WriteText(f, "1234567\n");
          if (written != 0) return written == kRteDiskWrite ? 1 : 7;
          return CloseFile(f) == kRteDiskWrite ? 2 : 6;
        },
        10);
  };
  EXPECT_EQ(full(9), 1);
  EXPECT_EQ(full(8), 2);
}

// Pages of `path` in the page cache, of those that hold [from, from + size).
size_t CachedPages(const std::string& path, size_t size, size_t from = 0) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t begin = from / page * page;
  const size_t length = from + size - begin;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(begin));
  close(fd);
  if (map == MAP_FAILED) return 0;
  std::vector<unsigned char> in((length + page - 1) / page);
  size_t cached = 0;
  if (mincore(map, length, in.data()) == 0)
    for (unsigned char c : in) cached += c & 1;
  munmap(map, length);
  return cached;
}

TEST_F(TextFileTest, PagesReadAreLetGo) {
  // A file system whose pages cannot be let go (tmpfs) has nothing to show.
  const std::string probe = Make("probe.txt", std::string(1 << 20, 'x'));
  {
    int fd = open(probe.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fsync(fd), 0);
    FileHandle h;
    FileHandleAccess::Set(h, fd);
    ForgetCachedPages(h, 0, 1 << 20);
    close(fd);
    if (CachedPages(probe, 1 << 20) != 0) GTEST_SKIP() << "this file system keeps its cached pages";
  }
  // Short lines, one of 6 MiB (copied again from the file when written, so
  // its pages must stay until then), short lines again.
  auto shortLines = [](std::string& to, size_t until) {
    for (int i = 0; to.size() < until; ++i)
      to += "FILE" + std::to_string(i) + ".ZIP   12345  01-02-93  A file with a description\r\n";
  };
  std::string content;
  shortLines(content, 9u << 20);
  const size_t longAt = content.size();
  const size_t longSize = 6u << 20;
  content += std::string(longSize, 'x') + "\r\n";
  shortLines(content, 24u << 20);
  const std::string path = Make("list.txt", content);
  {
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
  }
  ASSERT_GT(CachedPages(path, 8 << 20), 0u);
  AssignFile(in_, path, 65536);
  ASSERT_EQ(ResetFile(in_), 0);
  AssignFile(out_, Path("copy.txt"), 1 << 20);
  ASSERT_EQ(RewriteFile(out_), 0);
  for (;;) {
    bool atEnd = false;
    ASSERT_EQ(EndOfText(in_, atEnd), 0);
    if (atEnd) break;
    ListLine line;
    ASSERT_EQ(ReadListLine(in_, line), 0);
    if (line.length == longSize) {
      EXPECT_EQ(line.offset, longAt);
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      EXPECT_EQ(CachedPages(path, longSize, longAt), (longAt % page + longSize + page - 1) / page);
      // The lines before it were let go (all but the last few MiB).
      EXPECT_LT(CachedPages(path, longAt), (longAt / page) / 2);
    }
    ASSERT_EQ(WriteListLine(out_, line, in_), 0);
  }
  ASSERT_EQ(CloseFile(in_), 0);
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(Read(Path("copy.txt")), content);
  // All but the last few MiB were let go while the rest was read.
  EXPECT_EQ(CachedPages(path, 16 << 20), 0u);
  // The same file, written next, has a block of its own to write behind.
  std::string text;
  AssignFile(in_, Path("written.txt"), 65536);
  ASSERT_EQ(RewriteFile(in_), 0);
  for (int i = 0; text.size() < (3u << 20); ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(WriteText(in_, line), 0);
    text += line;
  }
  ASSERT_EQ(CloseFile(in_), 0);
  EXPECT_EQ(Read(Path("written.txt")), text);
}

TEST_F(TextFileTest, AppendCutsAtCtrlZInLastBytes) {
  std::string body200(200, 'b');
  auto with = [](std::string s, std::vector<size_t> marks) {
    for (size_t m : marks) s[m] = '\x1A';
    return s;
  };
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // what stays before the appended text
  } cases[] = {
      {"empty file", "", ""},
      {"no end mark", "abc\r\n", "abc\r\n"},
      {"end mark at the end", "abc\r\n\x1A", "abc\r\n"},
      {"end mark with text after it", "abc\r\n\x1Ajunk", "abc\r\n"},
      {"first mark among the last 128 counts", with(body200, {100, 150}), body200.substr(0, 100)},
      {"mark before the last 128 bytes stays", with(body200, {50}), with(body200, {50})},
      {"mark before them stays, mark within cuts", with(body200, {60, 190}),
       with(body200, {60}).substr(0, 190)},
      {"mark exactly 128 from the end", with(body200, {72}), body200.substr(0, 72)},
      {"mark 129 from the end stays", with(body200, {71}), with(body200, {71})},
      {"only a mark", "\x1A", ""},
  };
  for (const Case& c : cases) {
    std::string path = Make("app.txt", c.before);
    AssignFile(out_, path, 1024);
    ASSERT_EQ(AppendFile(out_), 0) << c.what;
    ASSERT_EQ(WriteText(out_, "NEW\r\n"), 0);
    ASSERT_EQ(CloseFile(out_), 0);
    EXPECT_EQ(Read(path), c.after + "NEW\r\n") << c.what;
  }
}

// Text appended to a list while it is read is read on at the end of the
// text. A line end that arrives after a line was read up to the physical
// end is that line's own; text that arrives instead was appended to a line
// already taken as whole, and is told.
TEST_F(TextFileTest, ReadsOnWhenTheFileGrows) {
  struct Case {
    const char* what;
    std::string first, appended;
    std::vector<std::string> lines;
    bool grewInsideLine;
  } cases[] = {
      {"whole lines appended", "a\r\n", "b\r\nc\r\n", {"a", "b", "c"}, false},
      {"appended to an empty file", "", "a\r\n", {"a"}, false},
      {"late CR LF", "a", "\r\nb\r\n", {"a", "b"}, false},
      {"late CR", "a", "\rb", {"a", "b"}, false},
      {"late LF", "a", "\nb\n", {"a", "b"}, false},
      {"LF after a CR at the end", "a\r", "\nb\r\n", {"a", "b"}, false},
      {"CR after a CR at the end is a blank line", "a\r", "\rb", {"a", "", "b"}, false},
      {"blank line after a whole line stays", "a\r\n", "\r\nb", {"a", "", "b"}, false},
      {"only the late line end", "a", "\r\n", {"a"}, false},
      {"text glued to the last line", "a", "b\r\n", {"a", "b"}, true},
      {"after the end mark nothing is read", "a\r\n\x1A", "b\r\n", {"a"}, false},
  };
  for (size_t buffer : {size_t{1024}, size_t{1}, size_t{2}}) {
    for (const Case& c : cases) {
      std::string path = Make("grow.txt", c.first);
      AssignFile(in_, path, buffer);
      ASSERT_EQ(ResetFile(in_), 0);
      std::vector<std::string> lines;
      auto readToEnd = [&] {
        for (;;) {
          bool atEnd = false;
          ASSERT_EQ(EndOfText(in_, atEnd), 0);
          if (atEnd) return;
          ListLine line;
          ASSERT_EQ(ReadListLine(in_, line), 0);
          lines.emplace_back(line.text);
        }
      };
      readToEnd();
      int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, c.appended.data(), c.appended.size()), static_cast<ssize_t>(c.appended.size()));
      close(fd);
      readToEnd();
      EXPECT_EQ(lines, c.lines) << c.what << ", buffer " << buffer;
      EXPECT_EQ(GrewInsideLine(in_), c.grewInsideLine) << c.what << ", buffer " << buffer;
      uint64_t offset = 0;
      bool atMark = false;
      TextEndOf(in_, offset, atMark);
      bool marked = c.first.find('\x1A') != std::string::npos;
      EXPECT_EQ(atMark, marked) << c.what;
      EXPECT_EQ(offset, marked ? c.first.size() - 1 : c.first.size() + c.appended.size()) << c.what;
      ASSERT_EQ(CloseFile(in_), 0);
    }
  }
}

// A hold outlasts the file's closing: it keeps the lock, sees the file grow,
// tells whether the name still names the file, and copies its tail.
TEST_F(TextFileTest, HoldOnAFile) {
  std::string path = Make("held.txt", "abc\x1ATAIL");
  AssignFile(in_, path, 64);
  ASSERT_EQ(ResetFile(in_), 0);
  FileHold hold;
  ASSERT_EQ(HoldFile(in_, hold), 0);
  ASSERT_EQ(CloseFile(in_), 0);

  // The lock: had once, refused to every other holder meanwhile, and the
  // handle is not passed on to a child program.
  EXPECT_EQ(LockHeldFile(hold), 0);
  int other = open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fcntl(static_cast<int>(FileHandleAccess::Get(hold.handle)), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  FileHold second;
  ASSERT_EQ(ResetFile(in_), 0);
  ASSERT_EQ(HoldFile(in_, second), 0);
  EXPECT_EQ(LockHeldFile(second), kDosSharingViolation);
  ASSERT_EQ(CloseFile(in_), 0);

  uint64_t size = 0;
  ASSERT_EQ(HeldFileSize(hold, size), 0);
  EXPECT_EQ(size, 8u);
  {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, "MORE", 4), 4);
    close(fd);
  }
  ASSERT_EQ(HeldFileSize(hold, size), 0);
  EXPECT_EQ(size, 12u);

  // The tail from the mark on, as it stands now.
  AssignFile(out_, Path("tail.txt"), 3);
  ASSERT_EQ(RewriteFile(out_), 0);
  uint64_t end = 0;
  ASSERT_EQ(CopyHeldTail(hold, 3, out_, end), 0);
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(end, 12u);
  EXPECT_EQ(Read(Path("tail.txt")), "\x1ATAILMORE");

  // Whether the name still names the held file.
  std::string moved = Path("moved.txt");
  bool named = false;
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_TRUE(named);
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_FALSE(named) << "moved away";
  Make("held.txt", "");
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_FALSE(named) << "another file under the name";
  ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_TRUE(named) << "moved back";
  ASSERT_EQ(link(path.c_str(), moved.c_str()), 0);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_FALSE(named) << "deleted, another name left";
  ASSERT_EQ(unlink(moved.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, moved, named), 0);
  EXPECT_FALSE(named) << "deleted";
  close(other);
}

// The line end before the first appended text: given when the text that
// stays after the cut ends inside a line, wherever the mark stood.
TEST_F(TextFileTest, AppendCompletesTheLastLineWhereverTheMarkStands) {
  const std::string junk127(127, 'j');
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // the file after CompleteLastLine and "NEW\r\n"
  } cases[] = {
      {"mark first of the last 128, text ends inside a line", "OLD\x1A" + junk127, "OLD\r\nNEW\r\n"},
      {"mark first of the last 128, text ends in CR LF", "OLD\r\n\x1A" + junk127, "OLD\r\nNEW\r\n"},
      {"mark first of the last 128, text ends in CR", "OLD\r\x1A" + junk127, "OLD\rNEW\r\n"},
      {"mark first of the last 128, text ends in LF", "OLD\n\x1A" + junk127, "OLD\nNEW\r\n"},
      {"mark first of a file of 128 bytes", "\x1A" + junk127, "NEW\r\n"},
      {"mark later in the window", "OLD\x1A" + junk127.substr(0, 5), "OLD\r\nNEW\r\n"},
      {"no mark, text ends inside a line", "OLD", "OLD\r\nNEW\r\n"},
      {"no mark, text ends in CR LF", "OLD\r\n", "OLD\r\nNEW\r\n"},
      {"empty file", "", "NEW\r\n"},
  };
  for (const Case& c : cases) {
    std::string path = Make("app.txt", c.before);
    AssignFile(out_, path, 1024);
    ASSERT_EQ(AppendFile(out_), 0) << c.what;
    ASSERT_EQ(CompleteLastLine(out_), 0) << c.what;
    ASSERT_EQ(WriteText(out_, "NEW\r\n"), 0);
    ASSERT_EQ(CloseFile(out_), 0);
    EXPECT_EQ(Read(path), c.after) << c.what;
  }
}

TEST_F(TextFileTest, OpenResults) {
  std::string ro = Make("ro.txt", "keep\r\n", 0444);
  std::string plain = Make("plain.txt", "old\r\n");
  std::string sub = Path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(symlink(plain.c_str(), Path("link").c_str()), 0);

  struct Case {
    const char* what;
    std::string name;
    int (*open)(TextFile&);
    int want;
  } cases[] = {
      {"reset missing", Path("missing"), ResetFile, kDosFileNotFound},
      {"reset in missing directory", Path("nodir/x"), ResetFile, kDosPathNotFound},
      {"reset through a file", plain + "/x", ResetFile, kDosPathNotFound},
      {"rewrite read-only (also as root)", ro, RewriteFile, kDosAccessDenied},
      {"rewrite a directory", sub, RewriteFile, kDosAccessDenied},
      {"rewrite in missing directory", Path("nodir/x"), RewriteFile, kDosPathNotFound},
      {"append read-only (also as root)", ro, AppendFile, kDosAccessDenied},
      {"append missing", Path("missing"), AppendFile, kDosFileNotFound},
      {"create new over a file", plain, CreateNewFile, kDosFileExists},
      {"create new over a link", Path("link"), CreateNewFile, kDosFileExists},
  };
  for (const Case& c : cases) {
    TextFile f;
    AssignFile(f, c.name, 64);
    EXPECT_EQ(c.open(f), c.want) << c.what;
    EXPECT_EQ(ModeOf(f), FileMode::kClosed) << c.what;
  }
  EXPECT_EQ(Read(ro), "keep\r\n");
  EXPECT_EQ(Read(plain), "old\r\n");

  // Rewrite empties an existing file; CreateNewFile makes a new one.
  AssignFile(out_, plain, 64);
  ASSERT_EQ(RewriteFile(out_), 0);
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(Read(plain), "");
  AssignFile(out_, Path("fresh"), 64);
  ASSERT_EQ(CreateNewFile(out_), 0);
  ASSERT_EQ(WriteText(out_, "x"), 0);
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(Read(Path("fresh")), "x");
}

TEST_F(TextFileTest, WrongModeResults) {
  TextFile f;
  AssignFile(f, Make("m.txt", "a\r\n"), 64);
  bool atEnd = false;
  ListLine line;
  EXPECT_EQ(WriteText(f, "x"), kRteNotOpen);
  EXPECT_EQ(StartFlushFile(f), kRteNotOpen);
  EXPECT_EQ(EndOfText(f, atEnd), kRteNotOpen);
  EXPECT_EQ(ReadListLine(f, line), kRteNotOpen);
  EXPECT_EQ(CloseFile(f), kRteNotOpen);
  ASSERT_EQ(ResetFile(f), 0);
  EXPECT_EQ(WriteText(f, "x"), kRteNotOpenForOutput);
  EXPECT_EQ(StartFlushFile(f), kRteNotOpenForOutput);
  EXPECT_EQ(CloseFile(f), 0);
  ASSERT_EQ(RewriteFile(f), 0);
  EXPECT_EQ(ReadListLine(f, line), kRteNotOpenForInput);
  EXPECT_EQ(EndOfText(f, atEnd), kRteNotOpenForInput);
  EXPECT_EQ(CloseFile(f), 0);
}

// Nothing writes to the FIFO: opening and reading it must not wait for a
// writer.
TEST_F(TextFileTest, FifoDoesNotBlock) {
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(InChild([&] { return ProbeOpen(fifo); }, 5), 0);
  EXPECT_EQ(InChild(
                [&] {
                  TextFile f;
                  AssignFile(f, fifo, 64);
                  if (ResetFile(f) != 0) return 10;
                  bool atEnd = false;
                  if (EndOfText(f, atEnd) != 0) return 11;
                  return atEnd ? 0 : 12;
                },
                5),
            0);
  // Writing to a FIFO that nobody reads must fail, not wait for a reader.
  int rewrite = InChild(
      [&] {
        TextFile f;
        AssignFile(f, fifo, 64);
        return RewriteFile(f);
      },
      5);
  EXPECT_NE(rewrite, -1) << "RewriteFile on a FIFO without a reader hung";
  EXPECT_NE(rewrite, 0);
}

}  // namespace
}  // namespace filsift
