// Every file call the program makes may fail: the disk fills (ENOSPC), the
// quota runs out (EDQUOT), the device fails (EIO). For each operation and
// each of its call positions in a run, the call fails once, or from there on
// every time, and what the run left must keep the promise to the operator:
//   - the list byte for byte as it was, or the complete result;
//   - every entry in the list or in the output file (none lost);
//   - the output file's old text unchanged in front;
//   - no temporary file left behind;
//   - a run that met a failure does not end as a complete run does, unless
//     the failure could not matter: the owner of the new list (set only
//     where allowed) and the closing of a file that was only read;
//   - the messages name the file the failure hit;
//   - a failing write or flush is a run-time error by its number: 101 for a
//     full disk or quota, 162 for a device error.
// A first run without failures counts the calls per operation; the sweep
// then tries every position of every operation with every error, once and
// persistently.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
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

struct Scenario {
  const char* name;
  ListModel model;
  int cleanExit;
};

std::string OldTextWithEndMark() {
  Lines old;
  for (int i = 0; i < 6; ++i) old.push_back(Row("OLD" + std::to_string(i) + ".ZIP", kPhrase));
  // An end mark in the last 128 bytes: appending cuts it first.
  return Crlf(old) + "\x1a" + "padding after the mark\r\n";
}

// A mixed list larger than one file buffer, appended to an output file that
// holds text; and a list whose entries are all described, with no output
// file yet, so that the new output file is created and deleted again.
const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> all = [] {
    std::vector<Scenario> s;
    s.push_back({"mixed_list_existing_output", MixedModel(2000, 7, OldTextWithEndMark()), 0});
    ListModel described;
    described.outExists = false;
    for (int i = 0; i < 5; ++i) {
      std::string row = Row("D" + std::to_string(i) + ".ZIP", "A described file");
      described.list += row + "\n";
      described.kept += row + "\r\n";
      ++described.entries;
    }
    s.push_back({"all_described_new_output", described, 251});
    return s;
  }();
  return all;
}

void Prepare(const CaseDir& dir, const ListModel& m) {
  MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list, 0640)});
  if (m.outExists) WriteFile(dir / kOut, m.old);
}

Launch ListRun() {
  Launch run;
  run.args = {kList, kOut};
  run.timeoutMs = 20000;
  return run;
}

bool IsWriteClass(int op) {
  return op == fault::kWrite || op == fault::kFsync || op == fault::kDirFsync || op == fault::kFtruncate;
}

// Calls that look at a file or lock it, and change nothing.
bool IsLook(int op) {
  return op == fault::kStat || op == fault::kFstat || op == fault::kFcntl || op == fault::kFlock;
}

bool IsRecord(const std::string& path) { return path.size() > 4 && path.substr(path.size() - 4) == ".{R}"; }
bool IsTemporary(const std::string& path) {
  return path.find("/TF") != std::string::npos && path.size() > 4 && path.substr(path.size() - 4) == ".{$}";
}

// Failures that may leave the run as complete as a run without them.
bool MayNotMatter(const FaultPlan& plan, const fault::State& st) {
  // A look that only chooses a way (whether a file is regular, its mount
  // point, whether a name exists yet) or a lock that the run goes on
  // without: the run may well end complete. Such a run is then checked as
  // one without failures.
  if (plan.op == fault::kFchown || IsLook(plan.op)) return true;
  // The record of a run that is complete, or the list it replaced (under
  // the temporary name, after the two changed places): the next run
  // removes them.
  if (plan.op == fault::kUnlink && (IsRecord(st.firstPath) || IsTemporary(st.firstPath))) return true;
  return plan.op == fault::kClose && st.firstFlags >= 0 && (st.firstFlags & O_ACCMODE) == O_RDONLY;
}

struct Tally {
  std::map<int, int> positions;  // per operation
  std::map<int, int> harmless;   // runs that met their failure and ended complete, per operation
  int runs = 0, fired = 0, passedOver = 0, tempsLeft = 0, recordsLeft = 0, completed = 0, unchanged = 0;
};

// What a failed run leaves for the next one (its record, a temporary file
// or the list before it under the temporary name): a second run without
// failures finishes the work, and leaves nothing behind.
void CheckNextRunFinishes(const Scenario& sc, const CaseDir& dir, const std::string& ctx) {
  Result r = RunFilsift(dir.path(), ListRun());
  const std::string what = ctx + "\nthen a second run (" + Describe(r) + ")\n" + r.out;
  Found f = Inspect(dir.path(), sc.model, kList, kOut);
  if (!f.ok) ADD_FAILURE() << what << "\n" << f.why;
  EXPECT_TRUE(f.replaced) << what;
  EXPECT_TRUE(f.temps.empty()) << what << ": a temporary file was left";
  EXPECT_FALSE(f.recordLeft) << what << ": the record was left";
  if (sc.model.outExists && r.exitCode == 0) {
    EXPECT_EQ(f.out, sc.model.oldKept + sc.model.moved)
        << what << ": the output file is not its old text and the moved entries once";
  }
}

// One run with one failure planned; checks everything the run left.
void CheckOne(const Scenario& sc, const FaultPlan& plan, Tally& tally) {
  CaseDir dir;
  Prepare(dir, sc.model);
  FaultRun fr = RunWithFaults(dir.path(), ListRun(), plan);
  const Result& r = fr.result;
  const fault::State& st = fr.state;
  char what[256];
  snprintf(what, sizeof what, "%s: %s call %u fails with %s%s", sc.name, fault::OpName(plan.op), plan.nth,
           strerrorname_np(plan.err), plan.persist ? ", and every one after it" : " once");
  std::string ctx = std::string(what) + " (" + Describe(r) + ")\nstdout:\n" + r.out;
  ++tally.runs;
  if (r.timedOut || r.termSignal != 0) {
    ADD_FAILURE() << ctx << "\nthe run did not end by itself";
    return;
  }
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << ctx;

  Found f = Inspect(dir.path(), sc.model, kList, kOut);
  if (!f.ok) ADD_FAILURE() << ctx << "\n" << f.why;
  if (f.replaced) ++tally.completed;
  if (f.list == sc.model.list) ++tally.unchanged;

  bool fired = st.fired > 0;
  if (fired) ++tally.fired;
  std::string hit = st.firstPath;

  // Temporary files: none, unless deleting was itself what failed.
  if (!f.temps.empty()) {
    ++tally.tempsLeft;
    // (Or a look at it that failed, after the list and the new list
    // changed places: the list before the run stays for the next run.)
    // A look at the old list that keeps failing after the replacement
    // leaves it for the next run, which can tell what reached it late.
    bool cannotDelete = (plan.op == fault::kUnlink && fired) ||
                        r.out.find("cannot be deleted; the next run deletes it.") != std::string::npos ||
                        (f.replaced && plan.persist && IsLook(plan.op));
    if (!cannotDelete)
      ADD_FAILURE() << ctx << "\na temporary file was left: " << f.temps.front();
  }

  if (!fired || (r.exitCode == sc.cleanExit && MayNotMatter(plan, st))) {
    if (fired) {
      ++tally.passedOver;
      ++tally.harmless[plan.op];
    }
    // As a run without failures: the complete result.
    EXPECT_EQ(r.exitCode, sc.cleanExit) << ctx;
    EXPECT_TRUE(f.replaced) << ctx << "\nended as complete without the complete result";
    if (sc.model.outExists) {
      EXPECT_EQ(f.out, sc.model.oldKept + sc.model.moved) << ctx;
    }
    if (fired && r.out.find("cannot be deleted; the next run deletes it.") != std::string::npos) {
      // Left for the next run: the record, or the list before the run under
      // the temporary name.
      EXPECT_TRUE(plan.op == fault::kUnlink || IsLook(plan.op)) << ctx;
    } else {
      EXPECT_TRUE(f.temps.empty()) << ctx;
      EXPECT_FALSE(f.recordLeft) << ctx;
    }
    if (!f.temps.empty() || f.recordLeft) CheckNextRunFinishes(sc, dir, ctx);
    return;
  }
  EXPECT_NE(r.exitCode, sc.cleanExit) << ctx << "\na run that met the failure ended as a complete one";
  // All or nothing: a run that ends before the list is replaced takes its
  // entries off the output again (and deletes one it created), unless what
  // fails for good is what that needs: deleting, a look at the file's
  // length (without it nothing is cut: it could be another program's), or
  // the write that puts back an end mark. The report then says so.
  const bool cannotPutBack = plan.op == fault::kUnlink ||
                             (plan.persist && (plan.op == fault::kFstat || plan.op == fault::kWrite));
  if (!f.replaced && !f.outUntouched) {
    if (!(cannotPutBack && fired)) {
      ADD_FAILURE() << ctx << "\nthe list was not replaced, but the output file was changed";
    } else if (plan.op != fault::kUnlink) {
      EXPECT_NE(r.out.find("could not be taken off: check for last record written."), std::string::npos) << ctx;
    }
  }
  // The run's record stays only where something is left for the next run
  // to finish: a file it could not delete, or an output it could not put
  // back (or not flush once it was).
  if (f.recordLeft) {
    ++tally.recordsLeft;
    const bool leftWork = (plan.op == fault::kUnlink && fired) || (!f.replaced && !f.outUntouched) ||
                          r.out.find("could not be taken off") != std::string::npos ||
                          r.out.find("cannot be deleted; the next run deletes it.") != std::string::npos ||
                          (f.replaced && plan.persist && IsLook(plan.op));
    if (!leftWork) ADD_FAILURE() << ctx << "\nthe run's record was left";
  }
  if (!f.temps.empty() || f.recordLeft) CheckNextRunFinishes(sc, dir, ctx);
  EXPECT_NE(r.exitCode, 0) << ctx;
  // The messages name the file that was hit (a directory: a file in it);
  // a look may be made at another file for the one named (a stat of the
  // output while the list is checked).
  if (!IsLook(plan.op)) {
    EXPECT_NE(r.out.find(hit), std::string::npos) << ctx << "\nthe messages do not name " << hit;
  }
  if (IsWriteClass(plan.op) && !MayNotMatter(plan, st)) {
    int want = plan.err == EIO ? 162 : 101;
    EXPECT_EQ(r.exitCode, want) << ctx;
    if (want == 101) {
      EXPECT_NE(r.out.find("run time error 101; drive "), std::string::npos) << ctx;
    }
  }
}

TEST(FaultInjection, EveryCallOfEveryOperationFails) {
  const int errors[] = {ENOSPC, EIO, EDQUOT};
  Tally tally;
  for (const Scenario& sc : Scenarios()) {
    SCOPED_TRACE(sc.name);
    // The count: a run without failures.
    CaseDir dir;
    Prepare(dir, sc.model);
    FaultRun clean = RunWithFaults(dir.path(), ListRun(), FaultPlan{});
    ASSERT_EQ(clean.result.exitCode, sc.cleanExit) << Describe(clean.result) << clean.result.out;
    Found f = Inspect(dir.path(), sc.model, kList, kOut);
    ASSERT_TRUE(f.ok && f.replaced) << f.why;
    ASSERT_GT(clean.state.counts[fault::kOpen], 0u) << "the fault injector was not loaded";
    ASSERT_GT(clean.state.counts[fault::kRename], 0u) << "the fault injector missed the replacement";
    std::printf("%s: calls per operation:", sc.name);
    for (int op = 0; op < fault::kOpCount; ++op)
      if (clean.state.counts[op] > 0) std::printf(" %s %llu", fault::OpName(op),
                                                  static_cast<unsigned long long>(clean.state.counts[op]));
    std::printf("\n");
    for (int op = 0; op < fault::kOpCount; ++op) {
      uint32_t calls = static_cast<uint32_t>(clean.state.counts[op]);
      tally.positions[op] += static_cast<int>(calls);
      for (uint32_t nth = 1; nth <= calls; ++nth)
        for (int err : errors)
          for (bool persist : {false, true}) {
            FaultPlan plan;
            plan.op = op;
            plan.nth = nth;
            plan.err = err;
            plan.persist = persist;
            CheckOne(sc, plan, tally);
            if (::testing::Test::HasFatalFailure()) return;
          }
    }
  }
  std::printf("positions tried per operation:");
  for (const auto& [op, n] : tally.positions)
    if (n > 0) std::printf(" %s %d", fault::OpName(op), n);
  std::printf("\n%d runs (3 errors, once and persistent), %d met their failure, %d passed over as harmless; "
              "list complete in %d, unchanged in %d; a temporary file was left in %d, the record in %d\n",
              tally.runs, tally.fired, tally.passedOver, tally.completed, tally.unchanged, tally.tempsLeft,
              tally.recordsLeft);
  std::printf("passed over as harmless, per operation:");
  for (const auto& [op, n] : tally.harmless) std::printf(" %s %d", fault::OpName(op), n);
  std::printf("\n");
}

}  // namespace
}  // namespace filsift::test
