// The terminal is left as it was, whatever happens to the run: a pager in
// the same pipeline, a kill -9 or Ctrl-Z in mid-pass; Ctrl-C typed during
// the pass (as the terminal's interrupt) or in the batch question's pause
// stops the pass at the next hundredth entry; and text from the list reaches
// the terminal in a visible form, the log and the batch as it stands. Each
// case runs the program in a tmux pane of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>

#include "terminal_run.h"

namespace filsift {
namespace {

using namespace term;

const std::string kNotStarted = "ERROR:  batch file not excuted on file name \"";

// The total of entries read, from the screen; -1 when it is not shown.
long EntriesShown(const std::string& screen) {
  std::smatch m;
  static const std::regex total("Total input file names processed: +([0-9]+)");
  return std::regex_search(screen, m, total) ? std::stol(m[1]) : -1;
}

// A long pass in which the program itself writes to the terminal for every
// entry: the interpreter cannot be started, so each described entry gets its
// message. The pass takes seconds.
Start LongPass() {
  Start s = Words({"files.bbs", "nodesc.txt", "=move.sh"}, false, "/nonexistent/interpreter");
  s.jobControl = true;
  return s;
}

constexpr int kLongPassEntries = 20000;

void MakeLongPass(const TempDir& dir) {
  WriteFile(dir / "files.bbs", List(kLongPassEntries, 0));
  WriteFile(dir / "move.sh", "exit 0\n");
}

// Holds the terminal's output (Ctrl-S) once the pass runs, and waits until
// the program is held up writing its next message, in its own code.
void HoldInMidPass(TerminalRun& run) {
  ASSERT_TRUE(run.pane().WaitForText(kNotStarted, 10000)) << run.pane().ScreenText();
  run.pane().Keys("C-s");
  ASSERT_TRUE(HeldUp(run.Pid(), 10000)) << "the program is not held up";
}

// --- A pager in the same pipeline -------------------------------------------

// The pager starts while the run is in mid-pass (held up on the full pipe,
// in its own code): it saves the settings it finds and puts them back when
// it quits, after the run.
TEST(TerminalPager, RunIntoLessLeavesTheTerminalAsItWas) {
  SKIP_WITHOUT_TMUX_AND_LESS();
  TempDir dir;
  const int kEntries = 3000;  // more messages than the pipe holds
  WriteFile(dir / "files.bbs", List(kEntries, 1));
  WriteFile(dir / "move.sh", "exit 0\n");
  Start start = LongPass();
  start.pipeTo = "(while [ ! -f go ]; do sleep 0.05; done; exec less)";
  TerminalRun run(dir, start);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(WaitFor([&] { return run.Exists("pid"); }, 10000));
  ASSERT_TRUE(HeldUp(run.Pid(), 10000)) << "the program is not held up";
  WriteFile(dir / "go", "");
  ASSERT_TRUE(run.pane().WaitForText(kNotStarted, 10000)) << run.pane().ScreenText();
  run.pane().Keys("G");
  ASSERT_TRUE(run.pane().WaitForText("Total descriptions retained in input:   3000", 20000))
      << run.pane().ScreenText();
  ASSERT_TRUE(WaitFor([&] { return run.Exists("rc"); }, 10000));
  run.pane().Keys("q");
  EXPECT_EQ(run.Finish(), 253) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  EXPECT_EQ(ReadFile(dir / "files.bbs"), List(kEntries, 0));
}

// The full help into a pager: the pager owns the terminal, so the help does
// not wait for a key of its own; the whole help, the exit codes included,
// goes into the pager.
TEST(TerminalPager, HelpIntoLessComesWholeWithoutItsPrompt) {
  SKIP_WITHOUT_TMUX_AND_LESS();
  TempDir dir;
  Start start = Words({});
  start.jobControl = true;
  start.pipeTo = "less";
  TerminalRun run(dir, start);
  ASSERT_TRUE(run.ok());
  // The program ends by itself, before any key was typed.
  ASSERT_TRUE(WaitFor([&] { return run.Exists("rc"); }, 10000)) << run.pane().ScreenText();
  ASSERT_TRUE(run.pane().WaitForText("Syntax:  FILSIFT infile outfile", 10000)) << run.pane().ScreenText();
  EXPECT_EQ(run.pane().ScreenText().find(kPrompt), std::string::npos);
  run.pane().Keys("G");
  EXPECT_TRUE(run.pane().WaitForText("Happy Checking!", 10000)) << run.pane().ScreenText();
  std::string end = run.pane().ScreenText();
  EXPECT_NE(end.find(kPageLast), std::string::npos) << end;
  EXPECT_EQ(end.find(kPrompt), std::string::npos) << end;
  run.pane().Keys("q");
  EXPECT_EQ(run.Finish(), 248) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
}

// --- Ends and stops in mid-pass ----------------------------------------------

TEST(TerminalMidPass, KillNineLeavesTheTerminalAsItWas) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  MakeLongPass(dir);
  TerminalRun run(dir, LongPass());
  ASSERT_TRUE(run.ok());
  ASSERT_NO_FATAL_FAILURE(HoldInMidPass(run));
  kill(run.Pid(), SIGKILL);
  run.pane().Keys("C-q");
  EXPECT_EQ(run.Finish(), 128 + SIGKILL) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  EXPECT_EQ(ReadFile(dir / "files.bbs"), List(kLongPassEntries, 0));
}

// Ctrl-C typed while the program itself works (not a batch run) arrives as
// the terminal's interrupt; the pass stops at the next hundredth entry.
TEST(TerminalMidPass, CtrlCStopsThePassAtTheNextHundred) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  MakeLongPass(dir);
  TerminalRun run(dir, LongPass());
  ASSERT_TRUE(run.ok());
  ASSERT_NO_FATAL_FAILURE(HoldInMidPass(run));
  run.pane().Keys("C-c");  // lets the output go on, too
  ASSERT_EQ(run.Finish(), 255) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::string screen = run.pane().ScreenText();
  EXPECT_NE(screen.find(kStopLine), std::string::npos) << screen;
  long entries = EntriesShown(screen);
  EXPECT_GT(entries, 0) << screen;
  EXPECT_LT(entries, kLongPassEntries);
  EXPECT_EQ(entries % 100, 0) << entries;
  EXPECT_EQ(ReadFile(dir / "files.bbs"), List(kLongPassEntries, 0));
  EXPECT_FALSE(TempFileLeft(dir));
}

// The operator's stop leaves the output as it was before the run: the
// entries this run added go again, and an end mark the run cut to append
// after the old text stands again.
TEST(TerminalMidPass, CtrlCStopTakesTheOutputsNewEntriesBack) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  std::string list;
  for (int i = 0; i < kLongPassEntries; ++i)
    list += HeadLine("F" + std::to_string(i) + ".ZIP",
                                  i % 2 == 0 ? "A described file" : "Description is unknown at this time.") +
            "\r\n";
  WriteFile(dir / "files.bbs", list);
  WriteFile(dir / "move.sh", "exit 0\n");
  const std::string old = HeadLine("OLD.ZIP", "Description is unknown at this time.") + "\r\n\x1a";
  WriteFile(dir / "nodesc.txt", old);
  TerminalRun run(dir, LongPass());
  ASSERT_TRUE(run.ok());
  ASSERT_NO_FATAL_FAILURE(HoldInMidPass(run));
  run.pane().Keys("C-c");
  ASSERT_EQ(run.Finish(), 255) << run.pane().ScreenText();
  std::string screen = run.pane().ScreenText();
  EXPECT_NE(screen.find(kStopLine), std::string::npos) << screen;
  EXPECT_NE(screen.find("The file names added to the output were taken off again."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("will be"), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(dir / "nodesc.txt"), old);
  EXPECT_EQ(ReadFile(dir / "files.bbs"), list);
  EXPECT_FALSE(TempFileLeft(dir));
}

// A break in mid-pass, typed (Ctrl-\ is the terminal's quit) or sent by a
// process (a SIGINT from kill or sigqueue is a break, unlike the terminal's
// Ctrl-C): the run ends at once with 255 and the shutdown report, the list
// unchanged.
struct MidPassBreak {
  const char* name;
  const char* keys;     // typed, when not null
  int signal;           // else sent with kill,
  bool queued = false;  // or with sigqueue
};

class TerminalMidPassBreak : public ::testing::TestWithParam<MidPassBreak> {};

TEST_P(TerminalMidPassBreak, EndsTheRunWithTheReport) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  MakeLongPass(dir);
  TerminalRun run(dir, LongPass());
  ASSERT_TRUE(run.ok());
  ASSERT_NO_FATAL_FAILURE(HoldInMidPass(run));
  if (GetParam().keys != nullptr) {
    run.pane().Keys(GetParam().keys);
  } else {
    if (GetParam().queued) {
      union sigval value {};
      value.sival_int = 1;
      ASSERT_EQ(sigqueue(run.Pid(), GetParam().signal, value), 0);
    } else {
      ASSERT_EQ(kill(run.Pid(), GetParam().signal), 0);
    }
    run.pane().Keys("C-q");
  }
  ASSERT_EQ(run.Finish(), 255) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::string screen = run.pane().ScreenText();
  EXPECT_NE(screen.find("CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find(kStopLine), std::string::npos) << screen;
  EXPECT_NE(screen.find("Shutdown completed."), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(dir / "files.bbs"), List(kLongPassEntries, 0));
  EXPECT_NE(screen.find("closed without error; deleted, the input list is unchanged."), std::string::npos) << screen;
  EXPECT_FALSE(TempFileLeft(dir));
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalMidPassBreak,
                         ::testing::Values(MidPassBreak{"ctrl_backslash", "'C-\\'", 0},
                                           MidPassBreak{"sigint_from_kill", nullptr, SIGINT},
                                           MidPassBreak{"sigint_from_sigqueue", nullptr, SIGINT, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Ctrl-Z suspends the run like any other program; the shell has the
// terminal with its own settings meanwhile, and fg lets the pass go on to
// its end.
TEST(TerminalMidPass, CtrlZSuspendsAndFgResumes) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  MakeLongPass(dir);
  Start start = LongPass();
  start.resumeAfterStop = true;
  TerminalRun run(dir, start);
  ASSERT_TRUE(run.ok());
  ASSERT_NO_FATAL_FAILURE(HoldInMidPass(run));
  run.pane().Keys("C-z");
  ASSERT_TRUE(WaitFor([&] { return run.Exists("stopped"); }, 10000)) << run.pane().ScreenText();
  EXPECT_EQ(std::atoi(ReadFile(dir / "rc.stopped").c_str()), 128 + SIGTSTP);
  char state = 0;
  long long written = 0;
  ASSERT_TRUE(ProcessState(run.Pid(), state, written));
  EXPECT_EQ(state, 'T');
  EXPECT_EQ(ReadFile(dir / "stty.stopped"), ReadFile(dir / "stty.before"));
  WriteFile(dir / "resume", "");
  EXPECT_EQ(run.Finish(30000), 253) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::string screen = run.pane().ScreenText();
  EXPECT_EQ(EntriesShown(screen), kLongPassEntries) << screen;
  EXPECT_EQ(ReadFile(dir / "files.bbs"), List(kLongPassEntries, 0));
  EXPECT_FALSE(TempFileLeft(dir));
}

// --- The batch question's pause -----------------------------------------------

// Nobody answered; Ctrl-C typed in the pause that follows is not read there,
// but waits for the pass's poll at the next hundredth entry.
TEST(TerminalPause, CtrlCTypedInThePauseStopsAtTheNextHundred) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  std::string list = List(150, 0);
  WriteFile(dir / "files.bbs", list);
  // The first run fails, the others succeed.
  WriteFile(dir / "count.sh", "echo \"$1\" >> count\n[ \"$(wc -l < count)\" -eq 1 ] && exit 3\nexit 0\n");
  Start start = Words({"files.bbs", "nodesc.txt", "=count.sh"}, false, "/bin/sh");
  start.jobControl = true;
  TerminalRun run(dir, start);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.pane().WaitForText("If you still need to halt program, enter ^C.", 15000))
      << run.pane().ScreenText();
  run.pane().Keys("C-c");
  ASSERT_EQ(run.Finish(), 255) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::string screen = run.pane().ScreenText();
  EXPECT_NE(screen.find(kStopLine), std::string::npos) << screen;
  EXPECT_EQ(EntriesShown(screen), 100) << screen;
  std::string count = ReadFile(dir / "count");
  EXPECT_EQ(std::count(count.begin(), count.end(), '\n'), 100);
  EXPECT_EQ(ReadFile(dir / "files.bbs"), list);
  EXPECT_FALSE(TempFileLeft(dir));
}

// --- Text from the list --------------------------------------------------------

const std::string kTitleName = "\x1b]2;OWNED\x07";
const std::string kColourName = "A\x1b[7mB.ZIP";
const std::string kEightBitName = "\x9b" "2J\x7f.ZIP";

std::string ControlList() {
  return HeadLine(kTitleName, "Sets the title") + "\r\n" + HeadLine(kColourName, "Reverses the colours") +
         "\r\n" + HeadLine(kEightBitName, "Clears the screen") + "\r\n";
}

// On the terminal a name's control characters are shown, never obeyed.
TEST(TerminalListText, ControlCharactersOfANameAreShownNotObeyed) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  WriteFile(dir / "files.bbs", ControlList());
  WriteFile(dir / "move.sh", "exit 0\n");
  TerminalRun run(dir, Words({"files.bbs", "nodesc.txt", "=move.sh"}, false, "/nonexistent/interpreter"));
  ASSERT_TRUE(run.ok());
  std::string before = run.pane().Title();
  ASSERT_EQ(run.Finish(), 253) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::vector<std::string> rows = run.pane().Screen();
  std::string screen = run.pane().ScreenText();
  EXPECT_GE(RowOf(rows, kNotStarted + "^[]2;OWNED^G\"."), 0) << screen;
  EXPECT_GE(RowOf(rows, kNotStarted + "A^[[7mB.ZIP\"."), 0) << screen;
  EXPECT_GE(RowOf(rows, kNotStarted + "M-^[2J^?.ZIP\"."), 0) << screen;
  EXPECT_EQ(run.pane().Title(), before);
  EXPECT_NE(run.pane().Title(), "OWNED");
}

// Redirected to a log, the same run keeps the bytes; the batch gets every
// name as it stands, also when standard output is the terminal.
TEST(TerminalListText, LogAndBatchGetTheBytesAsTheyStand) {
  SKIP_WITHOUT_TMUX();
  {
    TempDir dir;
    WriteFile(dir / "files.bbs", ControlList());
    WriteFile(dir / "move.sh", "exit 0\n");
    TerminalRun run(dir, Words({"files.bbs", "nodesc.txt", "=move.sh"}, true, "/nonexistent/interpreter"));
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Finish(), 253) << run.pane().ScreenText();
    run.ExpectTerminalSettingsGivenBack();
    std::string log = ReadFile(dir / "out.txt");
    for (const std::string& name : {kTitleName, kColourName, kEightBitName})
      EXPECT_NE(log.find(kNotStarted + name + "\".\r\n"), std::string::npos) << log;
  }
  {
    TempDir dir;
    WriteFile(dir / "files.bbs", ControlList());
    WriteFile(dir / "move.sh", "printf '%s\\n' \"$1\" >> names\n");
    TerminalRun run(dir, Words({"files.bbs", "nodesc.txt", "=move.sh"}, false, "/bin/sh"));
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run.Finish(), 251) << run.pane().ScreenText();
    run.ExpectTerminalSettingsGivenBack();
    EXPECT_EQ(ReadFile(dir / "names"), kTitleName + "\n" + kColourName + "\n" + kEightBitName + "\n");
  }
}

}  // namespace
}  // namespace filsift
