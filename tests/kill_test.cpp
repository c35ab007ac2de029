// Killed at any moment, the run loses nothing. The program is killed with
// SIGKILL at random moments spread over its whole run (more of them near its
// end, where the files are closed and the list is replaced), and at every
// call position of every file operation, before and after the call; after
// each kill a second run on what was left must finish the work: the list
// then is the complete result, every entry stands in it or in the output
// file, and no entry is glued to a line the kill cut short. SIGTERM, SIGINT
// and SIGHUP at random moments end the run through its report with 255,
// leaving the list unchanged or complete.
//
// The moments are drawn from a seeded generator; the seed and the counts are
// printed. FILSIFT_KILLS, FILSIFT_SIGNALS and FILSIFT_SEED set the number of
// random SIGKILLs, the number of each catchable signal and the seed, for a
// long run (see the README).
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "harness.h"
#include "list_outcome.h"

namespace filsift::test {
namespace {

const std::string kList = "bbs/files.bbs";
const std::string kOut = "out/nodesc.txt";

// The short name of a signal sent here (sigabbrev_np is glibc's alone).
const char* SignalName(int sig) {
  return sig == SIGTERM ? "TERM" : sig == SIGINT ? "INT" : sig == SIGHUP ? "HUP" : "another signal";
}

uint64_t Seed() {
  static const uint64_t seed = static_cast<uint64_t>(EnvCount("FILSIFT_SEED", 1993));
  return seed;
}

std::string OldText() {
  Lines old;
  for (int i = 0; i < 8; ++i) old.push_back(Row("OLD" + std::to_string(i) + ".ZIP", kPhrase));
  return Crlf(old);
}

const ListModel& Model() {
  static const ListModel m = MixedModel(3000, 11, OldText());
  return m;
}

void Prepare(const CaseDir& dir, const ListModel& m) {
  MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list, 0640)});
  WriteFile(dir / kOut, m.old);
}

Launch ListRun(int signal = 0, long afterUs = -1) {
  Launch run;
  run.args = {kList, kOut};
  run.signal = signal;
  run.signalAfterUs = afterUs;
  run.timeoutMs = 20000;
  return run;
}

// Microseconds of a complete run here: the shortest of five, so that on a
// busy machine the moments still fall inside the run rather than after it.
double FullRunUs() {
  std::vector<double> us;
  for (int i = 0; i < 5; ++i) {
    CaseDir dir;
    Prepare(dir, Model());
    Result r = RunFilsift(dir.path(), ListRun());
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    us.push_back(r.seconds * 1e6);
  }
  return *std::min_element(us.begin(), us.end());
}

// The second run after a kill: it finishes the work, and the entries it
// moves stand on lines of their own after what the first run left.
void CheckRerun(const CaseDir& dir, const ListModel& m, const Found& left, const std::string& what) {
  const std::vector<std::string> tempsBefore = left.temps;
  Result r = RunFilsift(dir.path(), ListRun());
  std::string ctx = what + ", then a second run (" + Describe(r) + ")";
  Found f;
  f.list = ReadFile(dir / kList);
  f.out = ReadFile(dir / kOut);
  EXPECT_TRUE(f.list == m.kept) << ctx << ": the list is not the complete result";
  EXPECT_EQ(TempFiles(dir.path()), tempsBefore) << ctx << ": the second run left a temporary file of its own";
  if (!left.replaced) {
    EXPECT_EQ(r.exitCode, 0) << ctx;
    // The first run's text, a line end if it stopped inside a line, then
    // every moved entry.
    std::string seam = left.out;
    bool inside = !seam.empty() && seam.back() != '\n' && seam.back() != '\r';
    std::string want = seam + (inside ? "\r\n" : "") + m.moved;
    if (f.out != want) {
      size_t from = seam.size() > 60 ? seam.size() - 60 : 0;
      ADD_FAILURE() << ctx << ": the moved entries do not follow on lines of their own; from the seam on: "
                    << f.out.substr(from, 200);
    }
  } else {
    // Nothing was left to move.
    EXPECT_EQ(r.exitCode, 250) << ctx;
    EXPECT_EQ(f.out, left.out) << ctx;
  }
}

enum Landed { kBeforeAnything, kWhileCopying, kCopiesDone, kAfterReplacing, kLandedCount };
const char* const kLandedNames[] = {"before anything was written", "while copying",
                                    "after the copies, before the list was replaced",
                                    "after the list was replaced"};

Landed Classify(const Found& f, const ListModel& m) {
  if (f.replaced) return kAfterReplacing;
  if (f.untouched) return kBeforeAnything;
  bool allCopied = f.out == m.oldKept + m.moved;
  return allCopied ? kCopiesDone : kWhileCopying;
}

// A kill, then the inspection and the second run. Returns where it landed;
// *killedOut tells whether the kill ended the run (or it had finished);
// *secondsOut, when given, how long the run took.
Landed KillAndRerun(const ListModel& m, const Launch& launch, const FaultPlan* plan, const std::string& what,
                    bool* killedOut, double* secondsOut = nullptr) {
  CaseDir dir;
  Prepare(dir, m);
  Result r = plan != nullptr ? RunWithFaults(dir.path(), launch, *plan).result : RunFilsift(dir.path(), launch);
  std::string ctx = what + " (" + Describe(r) + ")";
  EXPECT_FALSE(r.timedOut) << ctx;
  bool killed = r.termSignal == SIGKILL;
  if (killedOut != nullptr) *killedOut = killed;
  if (secondsOut != nullptr) *secondsOut = r.seconds;
  if (!killed) {
    // The kill came too late: the run had finished.
    EXPECT_EQ(r.exitCode, 0) << ctx << ": neither killed nor complete";
  }
  Found f = Inspect(dir.path(), m, kList, kOut);
  if (!f.ok) ADD_FAILURE() << ctx << "\n" << f.why;
  if (!killed) {
    EXPECT_TRUE(f.replaced) << ctx;
  }
  Landed landed = Classify(f, m);
  if (f.ok) CheckRerun(dir, m, f, ctx);
  return landed;
}

TEST(Kills, SigkillAtRandomMomentsThenASecondRun) {
  const ListModel& m = Model();
  const long kills = EnvCount("FILSIFT_KILLS", 1000);
  double fullUs = FullRunUs();
  std::mt19937_64 rng(Seed());
  std::uniform_real_distribution<double> whole(0.0, 1.15), end(0.8, 1.1);
  int landed[kLandedCount] = {};
  // Moments after the end kill nothing: draw until the count of kills that
  // landed is reached (within three times as many tries). A run that ended
  // before its moment, quicker than the measure (which a busy machine can
  // have stretched), shortens the span.
  long killed = 0, tries = 0, tooLate = 0;
  while (killed < kills && tries < 3 * kills) {
    // Three of four spread over the whole run, one of four near its end.
    double at = (tries % 4 == 3 ? end(rng) : whole(rng)) * fullUs;
    ++tries;
    long us = std::lround(at);
    bool hit = false;
    double seconds = 0;
    char what[96];
    snprintf(what, sizeof what, "SIGKILL try %ld (%ld landed of %ld) at %ld us", tries, killed, kills, us);
    Landed l = KillAndRerun(m, ListRun(SIGKILL, us), nullptr, what, &hit, &seconds);
    if (hit) {
      ++landed[l];
      ++killed;
    } else {
      ++tooLate;
      // A little at a time, so that one quick run does not pull every
      // later moment away from the replacement at the end.
      if (seconds * 1e6 < fullUs) fullUs = std::max(seconds * 1e6, fullUs * 0.97);
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(killed, kills) << "too many moments fell after the end of the run";
  std::printf("seed %llu: %ld random SIGKILLs landed in a run over 0 to %.1f ms (a complete run takes %.1f ms), "
              "each with a second run; landed:",
              static_cast<unsigned long long>(Seed()), killed, fullUs * 1.15 / 1000, fullUs / 1000);
  for (int k = 0; k < kLandedCount; ++k) std::printf(" %d %s;", landed[k], kLandedNames[k]);
  std::printf(" %ld more came after the run had ended (each also followed by a second run)\n", tooLate);
}

// A kill right before and right after every file call the program makes:
// the moments that random timing rarely hits, the replacement among them.
TEST(Kills, SigkillAtEveryFileCallThenASecondRun) {
  const ListModel m = MixedModel(600, 5, OldText());
  CaseDir countDir;
  Prepare(countDir, m);
  FaultRun clean = RunWithFaults(countDir.path(), ListRun(), {});
  ASSERT_EQ(clean.result.exitCode, 0) << Describe(clean.result);
  ASSERT_GT(clean.state.counts[fault::kRename], 0u) << "the fault injector was not loaded";
  int kills = 0;
  int landed[kLandedCount] = {};
  for (int op = 0; op < fault::kOpCount; ++op) {
    for (uint32_t nth = 1; nth <= clean.state.counts[op]; ++nth) {
      for (uint32_t action : {fault::kKillBefore, fault::kKillAfter}) {
        FaultPlan plan{op, nth, 0, false, action};
        char what[128];
        snprintf(what, sizeof what, "SIGKILL %s %s call %u", action == fault::kKillBefore ? "before" : "after",
                 fault::OpName(op), nth);
        Landed l = KillAndRerun(m, ListRun(), &plan, what, nullptr);
        ++landed[l];
        ++kills;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("%d SIGKILLs at every file call (before and after each), each with a second run; landed:", kills);
  for (int k = 0; k < kLandedCount; ++k) std::printf(" %d %s;", landed[k], kLandedNames[k]);
  std::printf("\n");
}

// SIGTERM, SIGINT (sent by kill: the platform's break) and SIGHUP: the run
// ends through its report with 255, the list unchanged or, when the signal
// came after the replacement, complete, and no temporary file is left (it
// only ever holds copies of entries that still stand in the list).
TEST(Signals, TermIntHupAtRandomMoments) {
  const ListModel& m = Model();
  const long each = EnvCount("FILSIFT_SIGNALS", 100);
  double fullUs = FullRunUs();
  std::mt19937_64 rng(Seed() + 1);
  std::uniform_real_distribution<double> when(0.0, 1.1);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    int reported = 0, finished = 0, byDefault = 0, tempsLeft = 0, complete = 0;
    for (long i = 0; i < each; ++i) {
      long us = std::lround(when(rng) * fullUs);
      CaseDir dir;
      Prepare(dir, m);
      Result r = RunFilsift(dir.path(), ListRun(sig, us));
      char what[96];
      snprintf(what, sizeof what, "%s %ld of %ld at %ld us", SignalName(sig), i + 1, each, us);
      std::string ctx = std::string(what) + " (" + Describe(r) + ")\n" + r.out;
      Found f = Inspect(dir.path(), m, kList, kOut);
      if (!f.ok) ADD_FAILURE() << ctx << "\n" << f.why;
      if (f.replaced) ++complete;
      if (!f.temps.empty()) ++tempsLeft;
      if (r.termSignal == sig) {
        // Before the program could catch it: nothing may have begun.
        ++byDefault;
        EXPECT_TRUE(f.untouched) << ctx << ": ended by the signal itself after the files were touched";
      } else if (r.exitCode == 0) {
        ++finished;
        EXPECT_TRUE(f.replaced && f.temps.empty()) << ctx;
      } else {
        ++reported;
        EXPECT_EQ(r.exitCode, 255) << ctx;
        EXPECT_NE(r.out.find("CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."),
                  std::string::npos)
            << ctx;
        EXPECT_TRUE(EndsWith(r.out, "Shutdown completed.\r\n")) << ctx;
        // The report writes out what the files hold: whole lines only.
        EXPECT_TRUE(f.out.empty() || EndsWith(f.out, "\r\n")) << ctx << ": the output ends inside a line";
        // All or nothing: before the list is replaced, the output takes
        // this run's entries back.
        EXPECT_TRUE(f.replaced || (f.list == m.list && f.outUntouched))
            << ctx << ": the run ended before the replacement and left the output changed";
      }
      EXPECT_TRUE(f.temps.empty()) << ctx << ": a temporary file was left";
      if (::testing::Test::HasFailure()) return;
    }
    std::printf("seed %llu: %ld x %s at random moments: %d ended through the report with 255, %d had finished "
                "(0), %d came before the program caught signals; list complete in %d; a temporary file was left "
                "in %d\n",
                static_cast<unsigned long long>(Seed()), each, SignalName(sig), reported, finished, byDefault,
                complete, tempsLeft);
  }
}

}  // namespace
}  // namespace filsift::test
