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
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "harness.h"
#include "list_outcome.h"
#include "sift_model.h"

// The case table names only the fields a case needs and leaves the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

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

// The second run after a kill: it finishes the killed run's work first,
// from the record that run left, and then its own. Before the list was
// replaced, the output file is put back as it was and the moved entries
// follow once, on lines of their own; after it, nothing is left to move.
// Either way no temporary file and no record stay.
void CheckRerun(const CaseDir& dir, const ListModel& m, const Found& left, const std::string& what) {
  Result r = RunFilsift(dir.path(), ListRun());
  std::string ctx = what + ", then a second run (" + Describe(r) + ")";
  Found f = Inspect(dir.path(), m, kList, kOut);
  if (!f.ok) ADD_FAILURE() << ctx << "\n" << f.why;
  EXPECT_TRUE(f.list == m.kept) << ctx << ": the list is not the complete result";
  EXPECT_TRUE(f.temps.empty()) << ctx << ": a temporary file was left";
  EXPECT_FALSE(f.recordLeft) << ctx << ": the record was left";
  const bool finished = r.out.find("An earlier run was cut short") != std::string::npos;
  if (!left.replaced) {
    EXPECT_EQ(r.exitCode, 0) << ctx;
    EXPECT_EQ(finished, left.recordLeft) << ctx << ": the record left " << (left.recordLeft ? "was" : "was not")
                                         << " told of\n" << r.out;
    if (f.out != m.oldKept + m.moved) {
      size_t from = m.oldKept.size() > 60 ? m.oldKept.size() - 60 : 0;
      ADD_FAILURE() << ctx << ": the output file is not its old text and the moved entries once; from its old end on: "
                    << f.out.substr(from, 200) << "\n" << r.out;
    }
  } else {
    // Nothing was left to move.
    EXPECT_EQ(r.exitCode, 250) << ctx;
    EXPECT_EQ(f.out, left.out) << ctx;
    EXPECT_FALSE(finished) << ctx << ": a run found complete was told of as cut short\n" << r.out;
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
  FaultRun clean = RunWithFaults(countDir.path(), ListRun(), FaultPlan{});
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

// Every call of a run killed before and after, with `first` applied to the
// same run (failures it meets, or a kill of an earlier run); after each kill
// a further run must finish the work. `before` readies the case directory
// (a run killed already, say) and says what it did.
struct Stage {
  std::vector<FaultPlan> plans;  // for the run that is killed
  bool earlierRunKilled = false; // a run killed before the list's rename
  int exitCode = 0;              // how the run ends where no kill comes
  std::string says;              // and a line it then writes
};

void KillAtEveryCallOf(const Stage& stage, const std::string& name) {
  const ListModel m = MixedModel(600, 5, OldText());
  auto ready = [&](const CaseDir& dir) {
    Prepare(dir, m);
    if (!stage.earlierRunKilled) return true;
    FaultRun killed = RunWithFaults(dir.path(), ListRun(), FaultPlan{fault::kRename, 1, 0, false, fault::kKillBefore});
    EXPECT_EQ(killed.result.termSignal, SIGKILL) << name << ": the earlier run was not killed";
    return killed.result.termSignal == SIGKILL;
  };
  CaseDir countDir;
  if (!ready(countDir)) return;
  FaultRun counted = RunWithFaults(countDir.path(), ListRun(), stage.plans);
  ASSERT_EQ(counted.result.exitCode, stage.exitCode) << name << ": " << Describe(counted.result);
  ASSERT_NE(counted.result.out.find(stage.says), std::string::npos) << name << ":\n" << counted.result.out;
  int kills = 0;
  for (int op = 0; op < fault::kOpCount; ++op) {
    for (uint32_t nth = 1; nth <= counted.state.counts[op]; ++nth) {
      for (uint32_t action : {fault::kKillBefore, fault::kKillAfter}) {
        CaseDir dir;
        if (!ready(dir)) return;
        std::vector<FaultPlan> plans = stage.plans;
        plans.push_back({op, nth, 0, false, action});
        FaultRun fr = RunWithFaults(dir.path(), ListRun(), plans);
        char what[160];
        snprintf(what, sizeof what, "%s: SIGKILL %s %s call %u (%s)", name.c_str(),
                 action == fault::kKillBefore ? "before" : "after", fault::OpName(op), nth,
                 Describe(fr.result).c_str());
        EXPECT_FALSE(fr.result.timedOut) << what;
        Found f = Inspect(dir.path(), m, kList, kOut);
        if (!f.ok) ADD_FAILURE() << what << "\n" << f.why;
        if (f.ok) CheckRerun(dir, m, f, what);
        ++kills;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("%s: %d SIGKILLs (before and after every call), each with a further run\n", name.c_str(), kills);
}

// A run whose temporary file fills takes its entries back off the output
// on its way out: killed while it does, the next run finishes that.
TEST(Kills, SigkillWhileAFailedRunTakesItsEntriesBack) {
  // The third write is the temporary file's (after the record's and the
  // output file's): it fails once.
  KillAtEveryCallOf({{{fault::kWrite, 3, ENOSPC, false, fault::kFail}},
                     false,
                     101,
                     "the entries of this run were taken off again."},
                    "temporary file full");
}

// A run that finishes a killed run's work, killed itself while it does: the
// run after it finishes both.
TEST(Kills, SigkillWhileAnEarlierRunIsFinished) {
  KillAtEveryCallOf({{}, true, 0, "An earlier run was cut short before the list was replaced: output file"},
                    "an earlier run killed before the replacement");
}

// Text another program appends to the list right before the rename, after
// the run's last look, goes to the new list's end. Killed before and after
// every call from the rename on, or with every call failing there, the
// run loses none of it: a second run carries it over from the old list the
// record names, or a rescue file holds it.
TEST(LateText, NeverLostWhateverEndsTheReplacement) {
  if (!kListsChangePlaces)
    GTEST_SKIP() << "without the exchange the old list goes with the rename: a kill before its late text is "
                    "copied loses that text";
  const ListModel m = MixedModel(600, 5, OldText());
  const std::string late = Crlf({Row("LATE.ZIP", "Uploaded in the last moment")});
  const FaultPlan append{fault::kRename, 1, 0, false, fault::kAppend, kList, late};
  CaseDir countDir;
  Prepare(countDir, m);
  FaultRun counted = RunWithFaults(countDir.path(), ListRun(), std::vector<FaultPlan>{append});
  ASSERT_EQ(counted.result.exitCode, 0) << Describe(counted.result) << counted.result.out;
  ASSERT_EQ(ReadFile(countDir / kList), m.kept + late) << "the late text was not carried into the new list";
  int runs = 0;
  for (int op = 0; op < fault::kOpCount; ++op) {
    for (uint32_t nth = 1; nth <= counted.state.counts[op]; ++nth) {
      struct Way {
        uint32_t action;
        int err;
        bool persist;
        const char* what;
      } ways[] = {{fault::kKillBefore, 0, false, "SIGKILL before"},
                  {fault::kKillAfter, 0, false, "SIGKILL after"},
                  {fault::kFail, EIO, false, "EIO once at"},
                  {fault::kFail, ENOSPC, true, "ENOSPC from"}};
      for (const Way& way : ways) {
        CaseDir dir;
        Prepare(dir, m);
        // Counted from the rename on: the calls of the replacement.
        FaultPlan at{op, nth, way.err, way.persist, way.action, "", "", fault::kRename};
        FaultRun fr = RunWithFaults(dir.path(), ListRun(), std::vector<FaultPlan>{append, at});
        char what[160];
        snprintf(what, sizeof what, "%s %s call %u (%s)", way.what, fault::OpName(op), nth,
                 Describe(fr.result).c_str());
        std::string ctx = std::string(what) + "\n" + fr.result.out;
        Result again = RunFilsift(dir.path(), ListRun());
        ctx += "\nthen a second run (" + Describe(again) + ")\n" + again.out;
        // Every entry once in the list or the output file; the late one in
        // the list, the output or a rescue file beside the list.
        std::string all = ReadFile(dir / kList) + ReadFile(dir / kOut);
        std::vector<std::string> names;
        Walk(dir.path(), "", names);
        for (const auto& n : names)
          if (n.find(".{L") != std::string::npos) all += ReadFile(dir / n);
        size_t found = 0;
        for (size_t p = all.find("LATE.ZIP"); p != std::string::npos; p = all.find("LATE.ZIP", p + 1)) ++found;
        EXPECT_GE(found, 1u) << ctx << ": the late text was lost";
        EXPECT_TRUE(StartsWith(ReadFile(dir / kList), m.kept) || ReadFile(dir / kList) == m.list ||
                    StartsWith(ReadFile(dir / kList), m.list))
            << ctx << ": the list is not whole";
        ++runs;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  std::printf("late text at the rename: %d runs killed or failed at every call, each with a second run; none lost\n",
              runs);
}

// What a run does with the record a killed run left, case by case: the
// earlier run is killed right before it would replace the list (every
// entry copied, the output holding the moved ones), something may change
// meanwhile, and a second run comes.
struct FoundRecord {
  const char* name;
  bool outExists = true;      // the output file stood before the killed run
  std::string killAt = "rename:before";  // or "rename:after", or "none" (no earlier run)
  void (*meanwhile)(const CaseDir&) = nullptr;
  int exit = 0;
  std::string says;           // a line the second run writes
  bool recordStays = false;   // left for the operator, with everything else as the kill left it
};

void AppendTo(const CaseDir& dir, const std::string& rel, const std::string& text) {
  WriteFile(dir / rel, ReadFile(dir / rel) + text);
}

const FoundRecord kFoundRecords[] = {
    {.name = "output_put_back", .says = "An earlier run was cut short before the list was replaced: output file "
                                        "\"{DIR}/out/nodesc.txt\" put back as it was, temporary file \"{DIR}/bbs/"},
    {.name = "output_made_by_the_killed_run_deleted",
     .outExists = false,
     .says = "An earlier run was cut short before the list was replaced: output file \"{DIR}/out/nodesc.txt\" "
             "deleted again, temporary file"},
    {.name = "killed_after_the_replacement", .killAt = "rename:after", .exit = 250},
    {.name = "output_written_to_since",
     .meanwhile = [](const CaseDir& dir) { AppendTo(dir, kOut, "OTHER.ZIP  added by hand\r\n"); },
     .exit = 243,
     .says = "Output file \"{DIR}/out/nodesc.txt\" was changed after an earlier run was cut short; check it, then "
             "delete \"{DIR}/bbs/files.bbs.{R}\".",
     .recordStays = true},
    {.name = "output_moved_away_since",
     .meanwhile = [](const CaseDir& dir) { ASSERT_EQ(rename((dir / kOut).c_str(), (dir / "out/away").c_str()), 0); },
     .exit = 243,
     .says = "Output file \"{DIR}/out/nodesc.txt\" was changed after an earlier run was cut short",
     .recordStays = true},
    {.name = "list_replaced_by_another_program_since",
     .meanwhile =
         [](const CaseDir& dir) {
           WriteFile(dir / "bbs/edited", ReadFile(dir / kList));
           ASSERT_EQ(rename((dir / "bbs/edited").c_str(), (dir / kList).c_str()), 0);
         },
     .exit = 243,
     .says = "Input file \"{DIR}/bbs/files.bbs\" was replaced after an earlier run was cut short; check it, then "
             "delete \"{DIR}/bbs/files.bbs.{R}\".",
     .recordStays = true},
    {.name = "record_cut_short_in_its_writing",
     .killAt = "none",
     .meanwhile = [](const CaseDir& dir) { WriteFile(dir / "bbs/files.bbs.{R}", "filsift run record 1\nlist=/x"); },
     .says = "An earlier run was cut short before it changed anything; its record was deleted."},
    {.name = "record_of_no_run",
     .killAt = "none",
     .meanwhile = [](const CaseDir& dir) { WriteFile(dir / "bbs/files.bbs.{R}", "kept by hand\n"); },
     .exit = 243,
     .says = "File \"{DIR}/bbs/files.bbs.{R}\" is no record of a run on this list; check it, then delete "
             "\"{DIR}/bbs/files.bbs.{R}\".",
     .recordStays = true},
};

class EarlierRun : public ::testing::TestWithParam<FoundRecord> {};

TEST_P(EarlierRun, SecondRunFinishesItOrLeavesItAsItStands) {
  const FoundRecord& c = GetParam();
  // A long continuation line in a moved entry: it is compared past what a
  // line holds in memory.
  std::string old = OldText();
  ListModel m = MixedModel(400, 7, old, c.outExists);
  const std::string longEntry = Row("LONG.ZIP", kPhrase) + "\r\n" + " | " + std::string(20000, 'x') + "\r\n";
  m.list = longEntry + m.list;
  m.moved = longEntry + m.moved;
  CaseDir dir;
  MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list, 0640)});
  if (c.outExists) WriteFile(dir / kOut, old);
  if (c.killAt != "none") {
    const uint32_t action = c.killAt == "rename:before" ? fault::kKillBefore : fault::kKillAfter;
    FaultRun killed = RunWithFaults(dir.path(), ListRun(), FaultPlan{fault::kRename, 1, 0, false, action});
    ASSERT_EQ(killed.result.termSignal, SIGKILL) << Describe(killed.result);
  }
  if (c.meanwhile != nullptr) c.meanwhile(dir);
  std::vector<std::string> before;
  Walk(dir.path(), "", before);
  std::map<std::string, std::string> bytes;
  for (const auto& p : before)
    if (Exists(dir / p)) bytes[p] = ReadFile(dir / p);

  Result r = RunFilsift(dir.path(), ListRun());
  std::string ctx = std::string(c.name) + " (" + Describe(r) + ")\n" + r.out;
  EXPECT_EQ(r.exitCode, c.exit) << ctx;
  if (!c.says.empty()) {
    EXPECT_NE(r.out.find(Expand(c.says, dir.path())), std::string::npos) << ctx;
  }
  if (c.recordStays) {
    // Nothing changed: every file as the kill and the change left it.
    std::vector<std::string> after;
    Walk(dir.path(), "", after);
    EXPECT_EQ(after, before) << ctx;
    for (const auto& [p, b] : bytes) EXPECT_TRUE(ReadFile(dir / p) == b) << ctx << ": " << p << " changed";
    return;
  }
  EXPECT_TRUE(ReadFile(dir / kList) == SiftText(m.list, kPhrase, 34).kept) << ctx;
  EXPECT_TRUE(ReadFile(dir / kOut) == (c.outExists ? old : "") + SiftText(m.list, kPhrase, 34).moved)
      << ctx << ": the output file is not its old text and the moved entries once";
  EXPECT_FALSE(Exists(dir / RecordOf(kList))) << ctx;
  EXPECT_TRUE(TempFiles(dir.path()).empty()) << ctx;
}

INSTANTIATE_TEST_SUITE_P(Record, EarlierRun, ::testing::ValuesIn(kFoundRecords),
                         [](const ::testing::TestParamInfo<FoundRecord>& p) { return std::string(p.param.name); });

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
      EXPECT_FALSE(f.recordLeft) << ctx << ": the record was left";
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
