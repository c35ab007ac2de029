// The line reader: line ends, the facts of a line, views and held copies,
// text appended while the file is read, pages let go.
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

#include "files/files_test.h"
#include "platform/dos.h"
#include "platform/file_calls.h"
#include "test_support.h"

namespace filsift {
namespace {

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

}  // namespace
}  // namespace filsift
