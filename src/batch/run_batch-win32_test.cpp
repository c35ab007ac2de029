// The batch through cmd.exe with the DOS command tail: an ordinary name
// reaches the batch as it stands, a name with cmd.exe's operators arrives
// quoted and runs nothing, and a name that no quoting makes harmless is not
// started at all; the batch file's own path is quoted, wherever it lies.
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/signals.h"
#include "test_support-win32.h"

namespace filsift {
namespace {

using test_support::Exists;
using test_support::ReadBytes;
using test_support::WriteBytes;

class BatchTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    comspec_ = GetEnvironment("COMSPEC");
    if (comspec_.empty()) GTEST_SKIP() << "no COMSPEC";
    // The batch records its argument; a second line ends it with 3 when
    // asked to.
    batch_ = Make("LOG.BAT", "@echo off\r\necho [%1]>>\"" + Path("ARGS.TXT") + "\"\r\nif \"%1\"==\"FAIL.ZIP\" exit 3\r\n");
    char was[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof was, was);
    saved_ = was;
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  }
  void TearDown() override {
    if (!saved_.empty()) SetCurrentDirectoryA(saved_.c_str());
    TempDirTest::TearDown();
  }
  int Run(const std::string& name, int& result) { return RunBatchFile(comspec_, batch_, name, result); }

  std::string comspec_, batch_, saved_;
};

TEST_F(BatchTest, OrdinaryNameReachesTheBatchAsItStands) {
  int result = -1;
  ASSERT_EQ(Run("FOO.ZIP", result), 0);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(Run("FAIL.ZIP", result), 0);
  EXPECT_NE(result, 0);
  EXPECT_EQ(ReadBytes(Path("ARGS.TXT")), "[FOO.ZIP]\r\n[FAIL.ZIP]\r\n");
}

TEST_F(BatchTest, OperatorsInANameRunNothing) {
  // With delayed expansion off a "!" is plain text too.
  const char* names[] = {"A&ECHO>P.TXT", "B|ECHO>P.TXT", "C^>P.TXT", "D(1)&X.ZIP", "E<P.TXT", "!PATH!.ZIP"};
  std::string want;
  for (const char* name : names) {
    int result = -1;
    ASSERT_EQ(Run(name, result), 0) << name;
    EXPECT_EQ(result, 0) << name;
    want += std::string("[\"") + name + "\"]\r\n";
  }
  EXPECT_FALSE(Exists(Path("P.TXT")));
  EXPECT_EQ(ReadBytes(Path("ARGS.TXT")), want);
}

TEST_F(BatchTest, ANameWithSeparatorsIsOneArgument) {
  const char* names[] = {"AB CD.ZIP", "A,B.ZIP", "A;B.ZIP", "A=B.ZIP", "A\tB.ZIP"};
  std::string want;
  for (const char* name : names) {
    int result = -1;
    ASSERT_EQ(Run(name, result), 0) << name;
    want += std::string("[\"") + name + "\"]\r\n";
  }
  EXPECT_EQ(ReadBytes(Path("ARGS.TXT")), want);
}

TEST_F(BatchTest, ANameNoQuotingMakesHarmlessIsNotStarted) {
  const std::string names[] = {"%COMSPEC%", "Q\"&ECHO>P", "T\x01.ZIP", std::string("N\0&ECHO>P", 9)};
  for (const std::string& name : names) {
    int result = -1;
    EXPECT_EQ(Run(name, result), kNameRefused) << name;
  }
  EXPECT_FALSE(Exists(Path("ARGS.TXT")));
  EXPECT_FALSE(Exists(Path("P.TXT")));
}

// The path comes from the current directory and the command line: from a
// directory whose name holds a space or cmd.exe's operators the batch
// runs with the whole name, and nothing else runs (unquoted, "X&MD INJ"
// made the directory INJ and never ran the batch).
TEST_F(BatchTest, TheBatchPathIsPlainTextWhereverTheBatchLies) {
  const char* dirs[] = {"MY BBS", "X&MD INJ", "A^B(1)!C;D=E,F", "Q)&(MD R"};
  std::string want;
  for (const char* d : dirs) {
    std::string sub = Path(d);
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr)) << sub;
    std::string bat = sub + "\\REC.BAT";
    ASSERT_TRUE(WriteBytes(bat, "@echo off\r\necho [%~1]>>\"" + Path("ARGS.TXT") + "\"\r\n"));
    EXPECT_TRUE(BatchPathUsable(bat)) << bat;
    int result = -1;
    ASSERT_EQ(RunBatchFile(comspec_, bat, "PLAIN.ZIP", result), 0) << d;
    EXPECT_EQ(result, 0) << d;
    want += "[PLAIN.ZIP]\r\n";
  }
  EXPECT_EQ(ReadBytes(Path("ARGS.TXT")), want);
  for (const char* made : {"INJ", "R", "PLAIN.ZIP"}) EXPECT_FALSE(Exists(Path(made))) << made;
}

// Inside double quotes cmd.exe still expands "%" and ends the quotes at a
// '"': a path with either cannot be passed as plain text.
TEST(BatchPath, UsableUnlessQuotesCannotMakeItPlain) {
  const struct {
    const char* path;
    bool usable;
  } cases[] = {
      {"C:\\BBS\\MOVE.BAT", true},       {"C:\\MY BBS\\MOVE.BAT", true},
      {"C:\\X&MD INJ\\MOVE.BAT", true},  {"C:\\A!PATH!\\MOVE.BAT", true},
      {"C:\\A^B|C<D>E\\MOVE.BAT", true}, {"C:\\100%\\MOVE.BAT", false},
      {"C:\\%PATH%\\MOVE.BAT", false},   {"C:\\A\"&B\\MOVE.BAT", false},
      {"C:\\A\tB\\MOVE.BAT", true},     {"C:\\A\x7F" "B\\MOVE.BAT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BatchPathUsable(c.path), c.usable) << c.path;
}

#ifdef FILSIFT_LIST_HOLDER
// A break while the batch runs ends the batch after its grace, and with it
// what the batch started (its job): here a program that holds a file open
// until it is ended, which cmd.exe waits for.
TEST_F(BatchTest, AnEndedBatchTakesWhatItStartedWithIt) {
  std::string held = Make("HELD.TXT", "held");
  std::string event = "filsift-batch-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
  ASSERT_NE(ready, nullptr);
  // Should it outlive the batch, it lets go by itself 15 s after it sees
  // this file, so that a failing case does not hang.
  Make("TF000000.{$}", "");
  std::string bat =
      Make("HOLD.BAT", "@\"" FILSIFT_LIST_HOLDER "\" \"" + held + "\" " + event + " 15000 \"" + dir_ + "\"\r\n");
  std::thread breaker([ready] {
    if (WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0) recordedBreak.exchange(1);
  });
  int result = -1;
  int code = RunBatchFile(comspec_, bat, "X.ZIP", result);
  breaker.join();
  bool broke = PendingSignal() != 0;
  ClearBreak();
  CloseHandle(ready);
  ASSERT_TRUE(broke) << "the holder never had the file";
  EXPECT_EQ(code, 0);
  EXPECT_NE(result, 0);
  // The holder shares the file for reading and writing, not for deletion.
  bool deleted = false;
  for (int i = 0; i < 100 && !deleted; ++i) {
    deleted = DeleteFileA(held.c_str()) != 0;
    if (!deleted) Sleep(20);
  }
  EXPECT_TRUE(deleted) << "what the batch started still runs";
}
#endif

TEST_F(BatchTest, AnInterpreterThatCannotStartGivesItsDosCode) {
  int result = -1;
  EXPECT_EQ(RunBatchFile(Path("NOCMD.EXE"), batch_, "FOO.ZIP", result), 2);
  EXPECT_EQ(RunBatchFile(Path("NODIR\\CMD.EXE"), batch_, "FOO.ZIP", result), 3);
}

}  // namespace
}  // namespace filsift
