/*
 * Runs the probe, create and refuse functions on real files and compares exit codes and the exact
 * message lines. Calls that end the process or might block run in child processes, which write to
 * the log file behind State.StdOut; the parent then reads that log. Results come back through the
 * child's exit status, since changes a child makes to State are not seen by the parent. Each
 * message check also empties the log, so it has to follow its own case before the next one starts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "check/file_checks.h"
#include "core/run_state.h"
#include "test_support.h"

namespace filsift {
namespace {

using ::testing::ExitedWithCode;

using test_support::CrLfLines;
using test_support::InChild;

// State is shared by the whole process, so SetUp redirects StdOut and clears ExitLevel and
// ReadOnlyFound before each test; otherwise a value left by one test could change the next one's
// exit code.
class FileChecksTest : public test_support::TempDirTest {
 protected:
  FileChecksTest() : TempDirTest("filsift_checks") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    log_ = Path("stdout.log");
    // A one-byte buffer passes every message on at once, so that nothing is
    // lost when a child process ends through Halt.
    AssignFile(State.StdOut, log_, 1);
    ASSERT_EQ(RewriteFile(State.StdOut), 0);
    State.ExitLevel = 0;
    State.ReadOnlyFound = false;
  }
  void TearDown() override {
    if (ModeOf(State.StdOut) != FileMode::kClosed) CloseFile(State.StdOut);
    TempDirTest::TearDown();
  }
  // What was written to StdOut since the last call.
  std::string TakeMessages() {
    // The read has to come first, because RewriteFile empties the log. A case that skips this call
    // leaves its lines to be counted against the next case.
    std::string s = Read(log_);
    EXPECT_EQ(RewriteFile(State.StdOut), 0);
    return s;
  }
  std::string log_;
};

// Result of a probe run in a child (a FIFO or device must never hold it up):
// code, flag and result packed into the exit code.
struct Probe {
  bool ok;
  int code;
  bool readOnly;
};

Probe RunProbe(const std::string& name, const std::string& kind) {
  int packed = InChild(
      [&] {
        int code = -1;
        bool readOnly = false;
        bool ok = VerifyFile(name, kind, code, readOnly);
        // An exit status holds eight bits. The highest code let through, 60, packs to at most 60 *
        // 4 + 3 = 243, so 255 stays free for codes out of range.
        if (code < 0 || code > 60) return 255;
        return code * 4 + (ok ? 2 : 0) + (readOnly ? 1 : 0);
      },
      5);
  if (packed < 0) return {false, -1, false};  // hung or crashed
  // Bit 0 is the read-only flag, bit 1 the result, and the rest the code. A readable read-only
  // file gives 3, a refused directory 5 * 4 = 20, and a hidden read-only file 1: code 0, yet not
  // ok.
  return {(packed & 2) != 0, packed / 4, (packed & 1) != 0};
}

TEST_F(FileChecksTest, VerifyFileOnRealFiles) {
  std::string plain = Make("files.bbs", "A.ZIP\r\n");
  std::string ro = Make("ro.bbs", "A.ZIP\r\n", 0444);
  std::string hidden = Make(".hidden.bbs", "A.ZIP\r\n");
  std::string hiddenRo = Make(".hro.bbs", "A.ZIP\r\n", 0444);
  std::string sub = Path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string hiddenDir = Path(".subdir");
  ASSERT_EQ(mkdir(hiddenDir.c_str(), 0755), 0);
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string hiddenFifo = Path(".fifo");
  ASSERT_EQ(mkfifo(hiddenFifo.c_str(), 0644), 0);
  std::string sock = MakeSocket("sock");
  std::string dangling = Path("dangling");
  // The link exists but its target does not, so the table expects the same code 2 as for a name
  // that is missing altogether.
  ASSERT_EQ(symlink(Path("nowhere").c_str(), dangling.c_str()), 0);
  std::string loop = Path("loop");
  // A link to itself can never be resolved. The table expects this to count as a bad path, code 3,
  // and not as a missing file.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  // A single name of 300 characters is over the 255 bytes that common file systems allow, so the
  // open fails although the directory exists.
  std::string tooLong = Path(std::string(300, 'n'));
  std::string missing = Path("missing.bbs");
  std::string noDir = Path("nodir/files.bbs");

  // The wanted Probe reads result, code, read-only flag. The two hidden files that open have a
  // false result with code 0, and the second shows that the read-only flag is set even when the
  // file is refused.
  struct Case {
    std::string name;
    std::string kind;
    Probe want;
    std::vector<std::string> lines;
  } cases[] = {
      {plain, "input", {true, 0, false}, {}},
      {missing, "input", {false, 2, false}, {"Input file \"" + missing + "\" not found."}},
      {missing, "output", {false, 2, false}, {"Output file \"" + missing + "\" not found."}},
      {missing, "temporary", {false, 2, false}, {"Temporary file \"" + missing + "\" not found."}},
      {dangling, "input", {false, 2, false}, {"Input file \"" + dangling + "\" not found."}},
      {noDir, "input", {false, 3, false}, {"Invalid path for input file \"" + noDir + "\"."}},
      {plain + "/x", "input", {false, 3, false},
       {"Invalid path for input file \"" + plain + "/x\"."}},
      {tooLong, "batch", {false, 3, false}, {"Invalid path for batch file \"" + tooLong + "\"."}},
      {loop, "input", {false, 3, false}, {"Invalid path for input file \"" + loop + "\"."}},
      // Mode 0444 is read-only also for root; the probe says nothing.
      {ro, "input", {true, 0, true}, {}},
      {ro, "batch", {true, 0, true}, {}},
      {hidden, "input", {false, 0, false}, {"Input file \"" + hidden + "\" is hidden."}},
      {hiddenRo, "output", {false, 0, true}, {"Output file \"" + hiddenRo + "\" is hidden."}},
      {sub, "output", {false, 5, false}, {"Access denied for output file \"" + sub + "\"."}},
      {fifo, "input", {false, 5, false}, {"Access denied for input file \"" + fifo + "\"."}},
      {"/dev/null", "input", {false, 5, false}, {"Access denied for input file \"/dev/null\"."}},
      {sock, "input", {false, 5, false}, {"Access denied for input file \"" + sock + "\"."}},
      // Hidden and refused: two lines, the kind word capitalised only where
      // it begins the line.
      {hiddenFifo, "input", {false, 5, false},
       {"Input file \"" + hiddenFifo + "\" is hidden.",
        "Access denied for input file \"" + hiddenFifo + "\"."}},
      {hiddenDir, "temporary", {false, 5, false},
       {"Temporary file \"" + hiddenDir + "\" is hidden.",
        "Access denied for temporary file \"" + hiddenDir + "\"."}},
  };
  for (const Case& c : cases) {
    Probe got = RunProbe(c.name, c.kind);
    // Code -1 comes only from RunProbe's failure path, so the loop stops here. The checks below
    // let it go on, so one run shows every row that differs.
    ASSERT_NE(got.code, -1) << c.name << ": the probe hung or crashed";
    EXPECT_EQ(got.ok, c.want.ok) << c.name;
    EXPECT_EQ(got.code, c.want.code) << c.name;
    EXPECT_EQ(got.readOnly, c.want.readOnly) << c.name;
    // The whole log is compared, so a row with no lines also proves that the probe printed
    // nothing.
    EXPECT_EQ(TakeMessages(), CrLfLines(c.lines)) << c.name;
  }
}

TEST_F(FileChecksTest, VerifyFileUnreadable) {
  std::string locked = Make("locked.bbs", "A.ZIP\r\n", 0000);
  Probe got = RunProbe(locked, "input");
  // Root passes the permission check on mode 0000 and ordinary users do not, so the expected
  // outcome depends on who runs the test.
  if (geteuid() == 0) {
    // Root reads it; no write bit makes it read-only.
    EXPECT_TRUE(got.ok);
    EXPECT_TRUE(got.readOnly);
    EXPECT_EQ(TakeMessages(), "");
  } else {
    // Here the open itself fails, so VerifyFile never gets as far as reading the attributes.
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.code, 5);
    EXPECT_EQ(TakeMessages(), CrLfLines({"Access denied for input file \"" + locked + "\"."}));
  }
}

// A code without a message of its own: no descriptor left for the open.
TEST_F(FileChecksTest, VerifyFileUnknownError) {
  std::string plain = Make("files.bbs", "A.ZIP\r\n");
  int code = InChild(
      [&] {
        // An open takes the lowest free descriptor, so this one shows which number comes next.
        // With 7, say, the limit becomes 7, only 0 to 6 may be handed out, and the probe's open
        // fails. Descriptors already open keep working, so the message still reaches the log. The
        // child keeps the lowered limit away from the other tests.
        int spare = open("/dev/null", O_RDONLY);
        if (spare < 0) return 250;
        close(spare);
        struct rlimit rl;
        getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = static_cast<rlim_t>(spare);
        if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return 251;
        int c = 0;
        bool readOnly = false;
        VerifyFile(plain, "batch", c, readOnly);
        return c;
      },
      5);
  // The statuses 250 and 251 mean that the setup failed, so they cannot be mistaken for the
  // probe's code 4.
  EXPECT_EQ(code, 4);
  EXPECT_EQ(TakeMessages(),
            CrLfLines({"Unknown error with batch file \"" + plain + "\" (DOSError = 4)."}));
}

TEST_F(FileChecksTest, RewriteCheckedCreatesOrEmpties) {
  std::string fresh = Path("TF000001.{$}");
  TextFile f;
  AssignFile(f, fresh, 1024);
  // Coming back from this call already shows success, since a failed create ends the process.
  RewriteChecked(f, fresh, "temporary");
  EXPECT_EQ(ModeOf(f), FileMode::kOutput);
  ASSERT_EQ(WriteText(f, "x\r\n"), 0);
  ASSERT_EQ(CloseFile(f), 0);
  EXPECT_EQ(Read(fresh), "x\r\n");

  std::string old = Make("nodesc.txt", "old entries\r\n");
  AssignFile(f, old, 1024);
  RewriteChecked(f, old, "output");
  EXPECT_EQ(ModeOf(f), FileMode::kOutput);
  ASSERT_EQ(CloseFile(f), 0);
  // Nothing was written after the create, so an empty file shows that the old entries were dropped
  // by RewriteChecked itself.
  EXPECT_EQ(Read(old), "");
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(FileChecksTest, RewriteCheckedEndsTheRun) {
  std::string ro = Make("ro.txt", "keep\r\n", 0444);
  std::string sub = Path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string noDir = Path("nodir/out.txt");
  std::string dangling = Path("dangling");
  // The missing directory is in the link's target, not in the name given. The table expects code 2
  // here but 3 for noDir, which makes this the one row with the "invalid file name" message.
  ASSERT_EQ(symlink(Path("nodir/target").c_str(), dangling.c_str()), 0);
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  struct Case {
    std::string name;
    std::string kind;
    int exit;
    std::string line;
  } cases[] = {
      // A read-only file given to create: refused, also for root.
      {ro, "output", 5, "Unknown error with output file \"" + ro + "\" (DOSError = 5)."},
      {sub, "temporary", 5, "Unknown error with temporary file \"" + sub + "\" (DOSError = 5)."},
      {noDir, "output", 3, "Unknown error with output file \"" + noDir + "\" (DOSError = 3)."},
      {dangling, "output", 2, "Output file \"" + dangling + "\" has an invalid file name."},
      // Nobody reads the FIFO: the create fails at once instead of waiting.
      {fifo, "output", 31, "Unknown error with output file \"" + fifo + "\" (DOSError = 31)."},
  };
  // The _exit(0) is reached only if RewriteChecked returns, and no row expects 0. A create that
  // blocks is killed by the alarm signal, which ExitedWithCode does not accept either.
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          alarm(10);
          TextFile f;
          AssignFile(f, c.name, 1024);
          RewriteChecked(f, c.name, c.kind);
          _exit(0);
        },
        ExitedWithCode(c.exit), "")
        << c.name;
    EXPECT_EQ(TakeMessages(), CrLfLines({c.line})) << c.name;
  }
  // The refused create must not have emptied the read-only file on its way to failing.
  EXPECT_EQ(Read(ro), "keep\r\n");
}

// No file is needed, as only the code selects the message. Code 5 gets the unknown-error wording
// here, although VerifyFile has an access-denied line for it.
TEST_F(FileChecksTest, CreateFailedMessages) {
  struct Case {
    int code;
    std::string line;
  } cases[] = {
      {2, "Output file \"/l/o.txt\" has an invalid file name."},
      {5, "Unknown error with output file \"/l/o.txt\" (DOSError = 5)."},
      {39, "Unknown error with output file \"/l/o.txt\" (DOSError = 39)."},
      {80, "Unknown error with output file \"/l/o.txt\" (DOSError = 80)."},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(CreateFailed(c.code, "/l/o.txt", "output"), ExitedWithCode(c.code), "");
    EXPECT_EQ(TakeMessages(), CrLfLines({c.line})) << c.code;
  }
}

// With the flag set, an earlier ExitLevel of 2 is replaced by 5. Without it, the level passes
// through unchanged and nothing is printed.
TEST_F(FileChecksTest, RejectReadOnly) {
  struct Case {
    bool readOnly;
    int exitLevel;
    int exit;
    std::vector<std::string> lines;
  } cases[] = {
      {true, 0, 5, {"Access denied; input file \"/l/files.bbs\" is ReadOnly."}},
      {true, 2, 5, {"Access denied; input file \"/l/files.bbs\" is ReadOnly."}},
      {false, 3, 3, {}},
      {false, 2, 2, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          State.ReadOnlyFound = c.readOnly;
          State.ExitLevel = c.exitLevel;
          RejectReadOnly("input", "/l/files.bbs");
        },
        ExitedWithCode(c.exit), "");
    EXPECT_EQ(TakeMessages(), CrLfLines(c.lines)) << c.readOnly << " " << c.exitLevel;
  }
}

// The input list's path through the probe and the refusal, as the command
// line uses them.
TEST_F(FileChecksTest, ProbeThenReject) {
  std::string ro = Make("ro.bbs", "A.ZIP\r\n", 0444);
  std::string hiddenFifo = Path(".fifo");
  ASSERT_EQ(mkfifo(hiddenFifo.c_str(), 0644), 0);
  std::string missing = Path("missing.bbs");
  struct Case {
    std::string name;
    int exit;
    std::vector<std::string> lines;
  } cases[] = {
      {ro, 5, {"Access denied; input file \"" + ro + "\" is ReadOnly."}},
      {missing, 2, {"Input file \"" + missing + "\" not found."}},
      {hiddenFifo, 5,
       {"Input file \"" + hiddenFifo + "\" is hidden.",
        "Access denied for input file \"" + hiddenFifo + "\"."}},
  };
  // VerifyFile writes straight into the two State fields that RejectReadOnly reads. The read-only
  // list is usable, so only the second half of the condition catches it. The missing one arrives
  // with level 2 and no flag, so the probe's line stays the only one.
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          alarm(10);
          bool usable = VerifyFile(c.name, "input", State.ExitLevel, State.ReadOnlyFound);
          if ((!usable && State.ExitLevel != 0) || State.ReadOnlyFound)
            RejectReadOnly("input", c.name);
          _exit(0);
        },
        ExitedWithCode(c.exit), "")
        << c.name;
    EXPECT_EQ(TakeMessages(), CrLfLines(c.lines)) << c.name;
  }
}

}  // namespace
}  // namespace filsift
