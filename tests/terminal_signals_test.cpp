// SIGTERM, SIGINT and SIGHUP at random moments of a run on a real terminal
// (a tmux pane): from its start through its pass (a batch run for each
// entry) to the batch question's wait for a key, while the terminal's
// settings are the run's own. The run ends through its report with 255 (or,
// before the program caught signals, by the signal itself), the terminal's
// settings are as they were found, the list is unchanged, and no temporary
// file is left.
//
// The moments are drawn from a seeded generator; the seed and the counts are
// printed. FILSIFT_TERMINAL_SIGNALS sets the runs per signal, FILSIFT_SEED
// the seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "list_outcome.h"
#include "terminal_run.h"

namespace filsift {
namespace {

using namespace term;

// The short name of a signal sent here (sigabbrev_np is glibc's alone).
const char* SignalName(int sig) {
  return sig == SIGTERM ? "TERM" : sig == SIGINT ? "INT" : sig == SIGHUP ? "HUP" : "another signal";
}

// Undescribed entries, moved by the program itself, then described ones:
// the batch fails on the first of those, so the question waits for a key
// after the pass has gone some way.
std::string QuestionList() {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += HeadLine("N" + std::to_string(i) + ".ZIP", "Description is unknown at this time.") + "\r\n";
  for (int i = 0; i < 10; ++i) text += HeadLine("F" + std::to_string(i) + ".ZIP", "A described file") + "\r\n";
  return text;
}
const std::string kList = QuestionList();

Start QuestionRun() {
  Start s = Words({"files.bbs", "nodesc.txt", "=fail.sh"}, false, "/bin/sh");
  s.holdUntilGo = true;
  return s;
}

struct Ended {
  int rc = -1;
  bool question = false;  // the question was on the screen
  double questionUs = 0;  // when it came, from the program's start (no signal sent)
  bool toBatch = false;   // a SIGINT that went to the batch; the question answered "y"
};

// Starts the run and sends `sig` `us` microseconds after the program began
// (-1: none; the question is awaited instead).
Ended RunAndSignal(const TempDir& dir, TerminalRun& run, int sig, long us) {
  Ended e;
  if (!WaitFor([&] { return run.Exists("waiting"); }, 10000)) return e;
  WriteFile(dir / "go", "");
  if (!WaitFor([&] { return run.Exists("pid") && run.Pid() > 0; }, 10000)) return e;
  auto started = std::chrono::steady_clock::now();
  if (sig != 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    kill(run.Pid(), sig);
  } else {
    e.question = run.pane().WaitForText(kQuestion, 10000);
    e.questionUs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    kill(run.Pid(), SIGTERM);
  }
  e.rc = run.Finish(3000);
  e.question = e.question || run.pane().ScreenText().find(kQuestion) != std::string::npos;
  if (e.rc == -1 && sig == SIGINT && e.question) {
    // The break came while the batch ran, and was the batch's: the run went
    // on to the question, which is answered.
    e.toBatch = true;
    run.pane().Keys("y");
    e.rc = run.Finish(10000);
  }
  return e;
}

TEST(TerminalSignals, TermIntHupAtRandomMomentsGiveTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  const long each = test::EnvCount("FILSIFT_TERMINAL_SIGNALS", 8);
  const auto seed = static_cast<uint64_t>(test::EnvCount("FILSIFT_SEED", 1993));
  // How long the run takes to reach the question here.
  double questionUs = 0;
  {
    TempDir dir;
    WriteFile(dir / "files.bbs", kList);
    WriteFile(dir / "fail.sh", "exit 3\n");
    TerminalRun run(dir, QuestionRun());
    ASSERT_TRUE(run.ok());
    Ended e = RunAndSignal(dir, run, 0, 0);
    questionUs = e.questionUs;
    ASSERT_TRUE(e.question) << run.pane().ScreenText();
    ASSERT_EQ(e.rc, 255) << run.pane().ScreenText();
  }
  std::mt19937_64 rng(seed + 2);
  std::uniform_real_distribution<double> when(0.0, 1.5);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    int reported = 0, byDefault = 0, atQuestion = 0, toBatch = 0;
    for (long i = 0; i < each; ++i) {
      long us = std::lround(when(rng) * questionUs);
      TempDir dir;
      WriteFile(dir / "files.bbs", kList);
      WriteFile(dir / "fail.sh", "exit 3\n");
      TerminalRun run(dir, QuestionRun());
      ASSERT_TRUE(run.ok());
      Ended e = RunAndSignal(dir, run, sig, us);
      std::string ctx = std::string(SignalName(sig)) + " at " + std::to_string(us) + " us:\n" +
                        run.pane().ScreenText();
      if (e.rc == 128 + sig) {
        ++byDefault;
      } else {
        ++reported;
        EXPECT_EQ(e.rc, 255) << ctx;
      }
      if (e.question && !e.toBatch) ++atQuestion;
      if (e.toBatch) ++toBatch;
      run.ExpectTerminalSettingsGivenBack();
      EXPECT_EQ(ReadFile(dir / "files.bbs"), kList) << ctx;
      EXPECT_FALSE(TempFileLeft(dir)) << ctx;
      if (::testing::Test::HasFailure()) return;
    }
    std::printf("seed %llu: %ld x %s at random moments over 0 to %.0f ms (the question came at %.0f ms): %d ended "
                "through the report with 255 (%d of them in the question's wait, %d went to the batch and the "
                "question was answered), %d came before the program caught signals\n",
                static_cast<unsigned long long>(seed), each, SignalName(sig), questionUs * 1.5 / 1000,
                questionUs / 1000, reported, atQuestion, toBatch, byDefault);
  }
}

}  // namespace
}  // namespace filsift
