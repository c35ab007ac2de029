// Opening, appending and the results of the wrong calls.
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

// Runs the open, write and close of an append for each position of the mark and compares the whole
// file afterwards, so one byte too many cut or kept shows. A file of at most 128 bytes is searched
// from its first byte.
TEST_F(TextFileTest, AppendCutsAtCtrlZInLastBytes) {
  std::string body200(200, 'b');
  // Takes the string by value and overwrites bytes instead of inserting them: body200 stays as it
  // is and each result is still 200 bytes long, so the marks are plain offsets from the front.
  auto with = [](std::string s, std::vector<size_t> marks) {
    for (size_t m : marks) s[m] = '\x1A';
    return s;
  };
  // With 200 bytes the searched window begins at offset 200 - 128 = 72. A mark at 72 is its first
  // byte and cuts the file to 72 bytes; one at 71 is read as the byte before the window but not
  // searched for, so all 200 bytes stay.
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
    // CompleteLastLine is left out here, so the text follows the kept bytes directly, even where
    // those end inside a line.
    ASSERT_EQ(WriteText(out_, "NEW\r\n"), 0);
    ASSERT_EQ(CloseFile(out_), 0);
    EXPECT_EQ(Read(path), c.after + "NEW\r\n") << c.what;
  }
}

// The line end before the first appended text: given when the text that
// stays after the cut ends inside a line, wherever the mark stood.
TEST_F(TextFileTest, AppendCompletesTheLastLineWhereverTheMarkStands) {
  // With 127 bytes behind it the mark is exactly the first of the last 128. "OLD", the mark and
  // the junk make 131 bytes: the window begins at 3 and reading at 2, so the 'D' is there to show
  // an unfinished line. In the file of 128 bytes nothing stands before the mark, and no line end
  // is due.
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
    // Has to come before the first text, since it writes its CR LF at the current end of the
    // output. It returns 0 as well when no line end is due. A lone CR or LF counts as a line end
    // and is not completed.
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
  // The link names an existing file, so a create that followed it would reach plain.txt; the
  // content check after the loop covers that too.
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
    // The mode changes only once the handle is open, so a refused open leaves the file closed as
    // AssignFile set it, and it can be bound or opened again.
    EXPECT_EQ(ModeOf(f), FileMode::kClosed) << c.what;
  }
  // A refused open must not have emptied anything: the result code alone would not show it.
  EXPECT_EQ(Read(ro), "keep\r\n");
  EXPECT_EQ(Read(plain), "old\r\n");

  // Rewrite empties an existing file; CreateNewFile makes a new one.
  AssignFile(out_, plain, 64);
  ASSERT_EQ(RewriteFile(out_), 0);
  // Nothing was written in between: the emptying comes from the open itself.
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(Read(plain), "");
  AssignFile(out_, Path("fresh"), 64);
  ASSERT_EQ(CreateNewFile(out_), 0);
  ASSERT_EQ(WriteText(out_, "x"), 0);
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(Read(Path("fresh")), "x");
}

// Takes one file through closed, input and output in turn, as the expected code depends on the
// mode: a closed file gives "not open", a file open the other way gives the code for the missing
// direction.
TEST_F(TextFileTest, WrongModeResults) {
  TextFile f;
  AssignFile(f, Make("m.txt", "a\r\n"), 64);
  bool atEnd = false;
  ListLine line;
  EXPECT_EQ(WriteText(f, "x"), kRteNotOpen);
  EXPECT_EQ(StartFlushFile(f), kRteNotOpen);
  EXPECT_EQ(EndOfText(f, atEnd), kRteNotOpen);
  EXPECT_EQ(ReadListLine(f, line), kRteNotOpen);
  // Closing a closed file is reported, not ignored, and leaves it fit for the ResetFile that
  // follows.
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
  // Run in a child with a limit, so that an open that waits fails this test instead of hanging the
  // whole run.
  EXPECT_EQ(InChild([&] { return ProbeOpen(fifo); }, 5), 0);
  EXPECT_EQ(InChild(
                [&] {
                  TextFile f;
                  AssignFile(f, fifo, 64);
                  if (ResetFile(f) != 0) return 10;
                  bool atEnd = false;
                  if (EndOfText(f, atEnd) != 0) return 11;
                  // Without a writer the read finds the end at once, so atEnd must be true. The
                  // separate codes 10, 11 and 12 tell which step went wrong.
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
  // The child hands back RewriteFile's own result, with -1 standing for a hang. Any other value
  // but 0 passes: the test asks for a prompt failure, not for a particular code.
  EXPECT_NE(rewrite, -1) << "RewriteFile on a FIFO without a reader hung";
  EXPECT_NE(rewrite, 0);
}

}  // namespace
}  // namespace filsift
