// The program on a real terminal (a tmux pane): the full help and its keys,
// the blank-line rule, Ctrl-C during a pass, the batch question and its
// answers, break signals, a background run, and the terminal settings given
// back as they were found after every run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "terminal_run.h"

namespace filsift {
namespace {

using namespace term;

// --- The full help ---------------------------------------------------------

struct HelpCase {
  const char* name;
  const char* key;  // tmux key name
  bool redirect;
  bool page;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }  // a case shows as its name

const HelpCase kHelpCases[] = {
    {"escape", "Escape", false, false},
    {"ctrl_c", "C-c", false, false},
    {"letter", "x", false, true},
    {"enter", "Enter", false, true},
    {"f1", "F1", false, true},
    {"cursor_up", "Up", false, true},
    {"escape_redirected", "Escape", true, false},
    {"ctrl_c_redirected", "C-c", true, false},
    {"letter_redirected", "x", true, true},
    {"f1_redirected", "F1", true, true},
};

class HelpOnTerminal : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpOnTerminal, WaitsForAKeyAndShowsThePageUnlessEscapeOrCtrlC) {
  SKIP_WITHOUT_TMUX();
  const HelpCase& c = GetParam();
  TempDir dir;
  TerminalRun run(dir, Words({}, c.redirect));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.pane().WaitForText(kPrompt, 10000)) << run.pane().ScreenText();
  // It waits: nothing more comes until a key is typed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.Exists("done"));
  run.pane().Keys(c.key);
  ASSERT_EQ(run.Finish(), 248) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();

  std::vector<std::string> rows = run.pane().Screen();
  std::string screen = run.pane().ScreenText();
  // The prompt stands on a row of its own, with the empty row the help
  // writes after it.
  int p = RowOf(rows, kPrompt);
  ASSERT_GE(p, 0) << screen;
  EXPECT_EQ(Row(rows, p + 1), "");
  if (!c.redirect) {
    EXPECT_EQ(Row(rows, p - 1), "") << screen;
    EXPECT_EQ(Row(rows, p - 2), "The three optional \"arguments\" can be entered in any sequence or combination.");
    if (c.page) EXPECT_EQ(Row(rows, p + 2), "If no file names have descriptions, the \"infile\" is rewritten with a message");
    else EXPECT_EQ(Row(rows, p + 2), "Happy Checking!");
  }
  std::string shown = c.redirect ? ReadFile(dir / "out.txt") : screen;
  EXPECT_EQ(shown.find(kPageLast) != std::string::npos, c.page) << shown;
  EXPECT_NE(shown.find("Happy Checking!"), std::string::npos);
  if (c.redirect) {
    std::string out = ReadFile(dir / "out.txt");
    EXPECT_EQ(out.find("Press ESCAPE"), std::string::npos);
    ASSERT_GE(out.size(), 19u);
    EXPECT_EQ(out.substr(out.size() - 19), "Happy Checking! \x02\r\n");
  }
  // Nothing of the key is left over on the screen after the last line.
  int last = c.redirect ? p : RowStarting(rows, "Happy Checking!");
  ASSERT_GE(last, 0) << screen;
  for (size_t i = static_cast<size_t>(last) + 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << screen;
}

INSTANTIATE_TEST_SUITE_P(Terminal, HelpOnTerminal, ::testing::ValuesIn(kHelpCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(TerminalBlankLineRule, NoDoubledEmptyLineOnTheTerminal) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  WriteFile(dir / "files.bbs", List(2, 1));
  TerminalRun run(dir, Words({"files.bbs", "nodesc.txt"}));
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run.Finish(), 0) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::vector<std::string> rows = run.pane().Screen();
  int created = RowOf(rows, "Output file \"" + dir / "nodesc.txt" + "\" created.");
  ASSERT_GE(created, 0) << run.pane().ScreenText();
  // "created" is followed by one empty line, then the report; the rule
  // after the loop sees that empty line and writes none.
  EXPECT_EQ(Row(rows, created + 1), "");
  EXPECT_EQ(Row(rows, created + 2).rfind("Input file:   ", 0), 0u) << run.pane().ScreenText();
}

TEST(TerminalBlankLineRule, RedirectedOutputGetsBothEmptyLines) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  WriteFile(dir / "files.bbs", List(2, 1));
  TerminalRun run(dir, Words({"files.bbs", "nodesc.txt"}, true));
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run.Finish(), 0);
  run.ExpectTerminalSettingsGivenBack();
  // The screen shows none of the program's lines, so each rule writes its
  // empty line.
  std::string out = ReadFile(dir / "out.txt");
  EXPECT_NE(out.find("created.\r\n\r\n\r\nInput file:   "), std::string::npos) << out;
}

// Ctrl-C typed while the run is under way, with the terminal's own
// settings, arrives as the terminal's interrupt and is acted on after entry
// 100. It is typed while the program itself (not a batch run, which would
// get it) is held up writing to the terminal, whose output is held with
// Ctrl-S; the Ctrl-C lets the output go on.
TEST(TerminalCtrlC, StopsThePassAtTheNextHundred) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  std::string list = List(300, 0);
  WriteFile(dir / "files.bbs", list);
  WriteFile(dir / "count.sh", "echo \"$1\" >> count\nexit 0\n");
  Start start = Words({"files.bbs", "nodesc.txt", "=count.sh"}, false, "/bin/sh");
  start.jobControl = true;
  start.holdUntilGo = true;
  TerminalRun run(dir, start);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(WaitFor([&] { return run.Exists("waiting"); }, 10000)) << run.pane().ScreenText();
  run.pane().Keys("C-s");
  WriteFile(dir / "go", "");
  ASSERT_TRUE(WaitFor([&] { return run.Exists("pid"); }, 10000));
  ASSERT_TRUE(HeldUp(run.Pid(), 10000)) << run.pane().ScreenText();
  run.pane().Keys("C-c");
  ASSERT_EQ(run.Finish(), 255) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  std::string screen = run.pane().ScreenText();
  EXPECT_NE(screen.find(kStopLine), std::string::npos) << screen;
  EXPECT_NE(screen.find("The input file will remain the same as before FILSIFT was started."), std::string::npos);
  EXPECT_NE(screen.find("Total input file names processed:        100"), std::string::npos) << screen;
  // The batch ran for entries 1 to 100 and no further.
  std::string count = ReadFile(dir / "count");
  EXPECT_EQ(std::count(count.begin(), count.end(), '\n'), 100);
  EXPECT_EQ(ReadFile(dir / "files.bbs"), list);
  EXPECT_FALSE(TempFileLeft(dir));
}

// --- The batch question ------------------------------------------------------

struct AnswerCase {
  const char* name;
  const char* keys;      // tmux key names
  bool typedAhead;       // typed while the batch still runs
  const char* echo;      // what follows the question on its row
  bool stops;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }  // a case shows as its name

const AnswerCase kAnswers[] = {
    {"y", "y", false, " y", true},
    {"upper_y", "Y", false, " Y", true},
    {"n", "n", false, " n", false},
    {"enter", "Enter", false, "", false},
    {"escape", "Escape", false, "", false},
    {"f1", "F1", false, "", false},
    {"ctrl_c", "C-c", false, "", true},
    {"typed_ahead_y", "y", true, " y", true},
    {"typed_ahead_first_decides", "n y", true, " n", false},
};

class BatchQuestionOnTerminal : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BatchQuestionOnTerminal, AnswerDecides) {
  SKIP_WITHOUT_TMUX();
  const AnswerCase& c = GetParam();
  TempDir dir;
  std::string list = List(1, 1);
  WriteFile(dir / "files.bbs", list);
  WriteFile(dir / "fail.sh", c.typedAhead ? "touch started\nsleep 2\nexit 3\n" : "exit 3\n");
  TerminalRun run(dir, Words({"files.bbs", "nodesc.txt", "=fail.sh"}, false, "/bin/sh"));
  ASSERT_TRUE(run.ok());
  if (c.typedAhead) {
    ASSERT_TRUE(WaitFor([&] { return run.Exists("started"); }, 10000));
  } else {
    ASSERT_TRUE(run.pane().WaitForText(kQuestion, 10000)) << run.pane().ScreenText();
  }
  run.pane().Keys(c.keys);
  int rc = run.Finish();
  std::string screen = run.pane().ScreenText();
  ASSERT_NE(rc, -1) << screen;
  run.ExpectTerminalSettingsGivenBack();
  std::vector<std::string> rows = run.pane().Screen();
  int q = RowStarting(rows, kQuestion);
  ASSERT_GE(q, 0) << screen;
  EXPECT_EQ(Row(rows, q), kQuestion + c.echo) << screen;
  // An answer came: no notice of the time running out.
  EXPECT_EQ(screen.find("Time for answer has expired"), std::string::npos);
  if (c.stops) {
    EXPECT_EQ(rc, 255);
    EXPECT_NE(screen.find(kStopLine), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(dir / "files.bbs"), list);
  } else {
    EXPECT_EQ(rc, 0) << screen;
    EXPECT_NE(screen.find("FILSIFT is done!"), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(dir / "files.bbs"), List(1, 0));
    EXPECT_EQ(Row(rows, q + 1), "") << screen;
  }
  EXPECT_FALSE(TempFileLeft(dir));
}

INSTANTIATE_TEST_SUITE_P(Terminal, BatchQuestionOnTerminal, ::testing::ValuesIn(kAnswers),
                         [](const auto& i) { return std::string(i.param.name); });

// --- Break signals and a background run ---------------------------------------

TEST(TerminalSignals, TermWhileTheHelpWaitsGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TerminalRun run(dir, Words({}));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.pane().WaitForText(kPrompt, 10000));
  ASSERT_GT(run.Pid(), 0);
  kill(run.Pid(), SIGTERM);
  EXPECT_EQ(run.Finish(), 255) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
}

TEST(TerminalSignals, TermWhileTheQuestionWaitsGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  std::string list = List(1, 1);
  WriteFile(dir / "files.bbs", list);
  WriteFile(dir / "fail.sh", "exit 3\n");
  TerminalRun run(dir, Words({"files.bbs", "nodesc.txt", "=fail.sh"}, false, "/bin/sh"));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.pane().WaitForText(kQuestion, 10000));
  kill(run.Pid(), SIGTERM);
  EXPECT_EQ(run.Finish(5000), 255) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  EXPECT_EQ(ReadFile(dir / "files.bbs"), list);
}

// A signal the program does not catch for itself still ends the run with
// the terminal as it was found.
TEST(TerminalSignals, UncaughtSignalGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  for (int sig : {SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    TerminalRun run(dir, Words({}));
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.pane().WaitForText(kPrompt, 10000));
    kill(run.Pid(), sig);
    EXPECT_EQ(run.Finish(), 128 + sig) << run.pane().ScreenText();
    run.ExpectTerminalSettingsGivenBack();
  }
}

// Stopped and continued at the prompt: the shell put its own settings back
// meanwhile; the run takes its mode again, so the key still reads at once.
TEST(TerminalSignals, StopAndContinueKeepsTheRunsMode) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TerminalRun run(dir, Words({}));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.pane().WaitForText(kPrompt, 10000));
  kill(run.Pid(), SIGSTOP);
  usleep(200000);
  // What a job-control shell does when its job stops.
  std::string tty = run.pane().Tty();
  ASSERT_FALSE(tty.empty());
  ASSERT_EQ(tmux::Shell("stty -F " + tty + " icanon echo isig"), 0);
  kill(run.Pid(), SIGCONT);
  usleep(300000);
  run.pane().Keys("Escape");
  EXPECT_EQ(run.Finish(), 248) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
}

TEST(TerminalBackground, BackgroundRunNeitherWaitsNorStops) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  Start background = Words({}, true);
  background.background = true;
  TerminalRun run(dir, background);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.Finish(10000), 248) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  // No terminal for it: no prompt on the screen, the page in the file.
  EXPECT_EQ(run.pane().ScreenText().find(kPrompt), std::string::npos);
  EXPECT_NE(ReadFile(dir / "out.txt").find(kPageLast), std::string::npos);
}

TEST(TerminalBackground, NohupRunDoesNotUseTheTerminal) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  Start start = Words({}, true);
  start.nohup = true;
  TerminalRun run(dir, start);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.Finish(10000), 248) << run.pane().ScreenText();
  run.ExpectTerminalSettingsGivenBack();
  EXPECT_EQ(run.pane().ScreenText().find(kPrompt), std::string::npos);
  EXPECT_NE(ReadFile(dir / "out.txt").find(kPageLast), std::string::npos);
}

}  // namespace
}  // namespace filsift
