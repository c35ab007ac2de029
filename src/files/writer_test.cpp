// The writer: runs of lines copied between files, and writes by the helper
// that fail.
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

// A block is written by the writer thread while the next one fills: a
// write that fails is met by the file's next block, or by its closing, and
// its number is the write's own (a file over the size limit, as a full
// disk: 101). Never lost. A device is written at once.
TEST_F(TextFileTest, FailedWriteBehindIsMet) {
  // The run's outcome under a file size limit of 100 bytes: 1 when a write
  // met the failure, 2 when the close did, 3 when neither did, 4 when the
  // flush started before the close did (`startFlush`).
  auto limited = [&](const std::string& name, int lines, bool startFlush) {
    alarm(10);  // never a hung test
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
  // Each case in a process of its own, for the limit. Started afresh, not
  // forked: a fork of this process would not have the writer thread that
  // earlier tests may have started here. Under an emulator a program cannot
  // start itself afresh (the system does not know its kind of program);
  // there ctest runs this test in a process of its own, where no writer
  // thread was started before.
  // A forked child shares the directory with this process, which removes it.
#if defined(FILSIFT_EMULATOR)
  const bool forked = true;
#else
  const bool forked = false;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = Path("limited" + std::to_string(++n) + ".txt");
    EXPECT_EXIT(
        {
          const int outcome = limited(name, c.lines, c.startFlush);
          if (!forked) (void)test_support::RemoveTree(dir_);  // the child's own directory
          _exit(outcome);
        },
        testing::ExitedWithCode(c.want), "")
        << c.lines << " lines, flush started " << c.startFlush;
  }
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

}  // namespace
}  // namespace filsift
