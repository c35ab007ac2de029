// Whatever ends the program, at whatever moment, the operator keeps every
// entry and a whole list. A list of many entries is checked again and again,
// each time on a fresh copy, and the program is killed at a spread of moments
// from its start to after its end: before it opens anything, while it copies,
// while it closes and replaces the list, and after it has finished. After
// every kill the files must hold:
//   - the list, byte for byte either as it was or as a complete run leaves it;
//   - every entry in the list or in the output file or both, in order;
//   - the output file's old text unchanged at its start;
//   - a leftover temporary file only beside the list.
// A kill that lands earlier or later than planned is still a valid check, so
// a busy machine cannot make the test fail; it only moves the kills about.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace filsift::test {
namespace {

const std::string kBreakLine =
    "\r\nCTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit).\r\n";
const std::string kDoneLine = "FILSIFT is done!\r\n";

// The list and the output file sit in directories of their own, so that a
// temporary file anywhere but beside the list shows.
const std::string kList = "bbs/files.bbs";
const std::string kOut = "out/nodesc.txt";
constexpr mode_t kListMode = 0640;

constexpr int kEntries = 12000;
constexpr int kSweep = 28;   // kills spread evenly from the start to after the end
constexpr int kRefine = 8;   // more kills where the list gets replaced

// The list and what a complete run makes of it.
struct ListModel {
  std::string list;   // the list before the run
  std::string kept;   // the described entries: the list after a complete run
  std::string moved;  // the entries without description, appended to the output file
  std::string old;    // the output file before the run
  int movedCount = 0;
};

// Both layouts mixed: WildCat! entries with indented lines and a closing
// blank line, PCBoard entries with "|" lines and none; about a third lack
// their description, and a few come close to lacking it without doing so.
ListModel MakeModel() {
  ListModel m;
  std::mt19937 rng(1993);
  auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  for (int i = 0; i < kEntries; ++i) {
    std::string name = "F" + std::to_string(100000 + i).substr(1) + ".ZIP";
    bool missing = pick(3) == 0;
    std::string desc;
    if (missing) {
      desc = pick(8) == 0 ? kPhrase + " (uploaded by sysop)" : kPhrase;
    } else {
      switch (pick(12)) {
        case 0: desc = " " + kPhrase; break;                        // one column late
        case 1: desc = "description is unknown at this time."; break;  // small d
        case 2: desc = kPhrase.substr(0, kPhrase.size() - 1); break;  // no full stop
        default: desc = "Utility number " + std::to_string(i) + " for the file areas"; break;
      }
    }
    Lines lines{Row(name, desc)};
    bool wildcat = pick(2) == 0;
    unsigned more = pick(4);
    for (unsigned k = 0; k < more; ++k) {
      std::string text = "more about " + name + ", line " + std::to_string(k + 2);
      lines.push_back(wildcat ? "  " + text : std::string(31, ' ') + "| " + text);
    }
    if (wildcat) lines.push_back("");
    std::string entry = Crlf(lines);
    m.list += entry;
    if (missing) {
      m.moved += entry;
      ++m.movedCount;
    } else {
      m.kept += entry;
    }
  }
  Lines old;
  for (int i = 0; i < 25; ++i) old.push_back(Row("OLD" + std::to_string(i) + ".ZIP", kPhrase));
  m.old = Crlf(old);
  return m;
}

const ListModel& Model() {
  static const ListModel model = MakeModel();
  return model;
}

void Prepare(const CaseDir& dir, const ListModel& m) {
  mkdir((dir / "bbs").c_str(), 0755);
  mkdir((dir / "out").c_str(), 0755);
  WriteFile(dir / kList, m.list, kListMode);
  WriteFile(dir / kOut, m.old);
}

Launch ListRun(int signal, long afterUs) {
  Launch run;
  run.args = {kList, kOut};
  run.signal = signal;
  run.signalAfterUs = afterUs;
  run.timeoutMs = 10000;
  return run;
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

bool EndsAtLine(const std::string& text) {
  return text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
}

enum class Phase { Untouched, Copying, Copied, Replaced, Broken };

const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::Untouched: return "nothing written yet";
    case Phase::Copying: return "entries being copied";
    case Phase::Copied: return "copies complete, list not yet replaced";
    case Phase::Replaced: return "list replaced";
    case Phase::Broken: return "invariant broken";
  }
  return "";
}

// What a run left behind, checked against the invariant; the phase it
// shows tells where the kill landed. With `wholeLines` no file may end
// inside a line either (an end through the shutdown report, which writes
// out what the files hold).
Phase CheckFiles(const std::string& dir, const ListModel& m, const std::string& what,
                 bool wholeLines, bool killed, std::vector<std::string>& temps) {
  bool ok = true;
  auto fail = [&](const std::string& text) {
    ADD_FAILURE() << what << ": " << text;
    ok = false;
  };

  // The list: whole, either as it was or as a complete run leaves it.
  struct stat st{};
  std::string list;
  if (lstat((dir + "/" + kList).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail("the list " + kList + " is missing or no plain file");
  } else {
    list = ReadFile(dir + "/" + kList);
    if ((st.st_mode & 07777) != kListMode) fail("the list's mode changed");
  }
  bool replaced = list == m.kept;
  if (!replaced && list != m.list)
    fail("the list is neither the original nor the complete result (" + std::to_string(list.size()) +
         " bytes; original " + std::to_string(m.list.size()) + ", result " + std::to_string(m.kept.size()) + ")");

  // The output file: its old text, then the moved entries in order, as far
  // as they got; all of them once the list no longer holds them.
  std::string out = ReadFile(dir + "/" + kOut);
  std::string added;
  if (!IsPrefix(m.old, out)) {
    fail("the output file's old text has changed (" + std::to_string(out.size()) + " bytes)");
  } else {
    added = out.substr(m.old.size());
    if (!IsPrefix(added, m.moved))
      fail("the output file gained text that is not the moved entries in order (" +
           std::to_string(added.size()) + " bytes added)");
    else if (replaced && added != m.moved)
      fail("the list was replaced, but the output file holds only " + std::to_string(added.size()) + " of the " +
           std::to_string(m.moved.size()) + " bytes of moved entries: entries are lost");
    if (wholeLines && !EndsAtLine(added)) fail("the output file ends inside a line");
  }

  // Temporary files: only beside the list, holding the kept entries so far.
  temps = TempFiles(dir);
  bool copiedAll = false;
  for (const auto& t : temps) {
    if (t.rfind("bbs/", 0) != 0 || t.find('/', 4) != std::string::npos) {
      fail("temporary file " + t + " is not beside the list");
      continue;
    }
    std::string held = ReadFile(dir + "/" + t);
    // After the list and the new list changed places, the old list stands
    // under the temporary name until it is deleted.
    if (replaced && held == m.list) continue;
    if (!IsPrefix(held, m.kept)) fail("temporary file " + t + " holds text that is not the kept entries in order");
    if (wholeLines && !EndsAtLine(held)) fail("temporary file " + t + " ends inside a line");
    if (held == m.kept) copiedAll = true;
  }

  // Nothing else appeared.
  std::vector<std::string> inBbs = Names(dir + "/bbs");
  for (const auto& n : inBbs) {
    bool temp = std::find(temps.begin(), temps.end(), "bbs/" + n) != temps.end();
    // A kill leaves the run's record for the next run to finish from.
    bool record = n == "files.bbs.{R}" && killed;
    if (n != "files.bbs" && !temp && !record) fail("unexpected file bbs/" + n);
  }
  if (Names(dir) != std::vector<std::string>{"bbs", "out"}) fail("unexpected files in the case directory");
  if (Names(dir + "/out") != std::vector<std::string>{"nodesc.txt"}) fail("unexpected files beside the output file");

  if (!ok) return Phase::Broken;
  if (replaced) return Phase::Replaced;
  if (added.empty() && temps.empty()) return Phase::Untouched;
  if (added == m.moved && copiedAll) return Phase::Copied;
  return Phase::Copying;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string ShowEnds(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return shown;
}

// A second, complete run on what the kill left, as an operator would start
// it: the list ends as a complete run leaves it; where the kill came before
// the list was replaced, the output file is its old text and the moved
// entries once, whole (the second run took the first one's back), and no
// temporary file or record stays.
void CheckRerun(const CaseDir& dir, const ListModel& m, const std::string& what) {
  std::string listBefore = ReadFile(dir / kList);
  std::string outBefore = ReadFile(dir / kOut);
  Result r = RunFilsift(dir.path(), ListRun(0, -1));
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 250) << what << ", then a second run: " << Describe(r);
  EXPECT_TRUE(ReadFile(dir / kList) == m.kept) << what << ", then a second run: the list is not the complete result";
  EXPECT_EQ(Names(dir / "bbs"), std::vector<std::string>{"files.bbs"}) << what << ", then a second run";
  std::string out = ReadFile(dir / kOut);
  if (listBefore != m.list) {
    // The first run had finished: nothing more to move.
    EXPECT_TRUE(out == outBefore) << what << ", then a second run: the output file changed";
    return;
  }
  if (out != m.old + m.moved) {
    size_t from = m.old.size() >= 60 ? m.old.size() - 60 : 0;
    ADD_FAILURE() << what << ", then a second run: the output file is not its old text and the moved entries once;"
                  << " from its old end on: " << ShowEnds(out.substr(from, 160));
  }
}

// How the run is ended, and how strictly the result is judged.
struct Ending {
  int signal;
  // Also: an end through the shutdown report leaves no file ending inside
  // a line, and a second run after the kill keeps every moved line whole.
  bool lineChecks;
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << strsignal(e.signal) << (e.lineChecks ? ", whole lines" : "");
}

// One run on a fresh copy, signalled after `afterUs` microseconds.
Phase KillAt(const ListModel& m, const Ending& ending, long afterUs) {
  const int signal = ending.signal;
  CaseDir dir;
  Prepare(dir, m);
  Result r = RunFilsift(dir.path(), ListRun(signal, afterUs));
  char when[160];
  if (r.signalSent)
    snprintf(when, sizeof when, "%s planned at %ld us, sent at %.0f us", strsignal(signal), afterUs,
             r.signalSeconds * 1e6);
  else
    snprintf(when, sizeof when, "%s planned at %ld us, not sent: the run ended first", strsignal(signal), afterUs);
  std::string what = std::string(when) + " (" + Describe(r) + ")";
  if (r.timedOut) return Phase::Broken;

  bool report = false;
  if (r.termSignal == 0 && r.exitCode == 255 && signal != SIGKILL) {
    report = true;
    if (r.out.find(kBreakLine) == std::string::npos || !EndsWith(r.out, "Shutdown completed.\r\n"))
      ADD_FAILURE() << what << ": ended with 255 but without the CTRL-BREAK report:\n" << r.out;
  } else if (r.termSignal == 0 && r.exitCode == 0) {
    if (!EndsWith(r.out, kDoneLine)) ADD_FAILURE() << what << ": ended with 0 but not as done:\n" << r.out;
  } else if (r.termSignal != signal) {
    ADD_FAILURE() << what << ": unexpected end";
  }

  std::vector<std::string> temps;
  Phase phase = CheckFiles(dir.path(), m, what, report && ending.lineChecks, r.termSignal == SIGKILL, temps);
  if (r.termSignal == 0 && r.exitCode == 0) {
    EXPECT_EQ(phase, Phase::Replaced) << what << ": a normal end without the complete result";
    EXPECT_TRUE(temps.empty()) << what << ": a normal end left a temporary file";
  }
  if (r.termSignal == SIGTERM) {
    // Killed before it could catch the signal: it must not have begun.
    EXPECT_EQ(phase, Phase::Untouched) << what << ": ended by the signal itself after the files were touched";
  }
  if (report) {
    // The report deletes what it finds empty; what holds entries stays.
    for (const auto& t : temps)
      EXPECT_FALSE(ReadFile(dir / t).empty()) << what << ": the report left an empty " << t;
  }
  if (ending.lineChecks && phase != Phase::Broken) CheckRerun(dir, m, what);
  return phase;
}

class SafetyTest : public ::testing::TestWithParam<Ending> {};

TEST_P(SafetyTest, NoEntryLostWhateverTheMomentOfTheEnd) {
  const ListModel& m = Model();
  const Ending ending = GetParam();
  const int signal = ending.signal;

  // Complete runs: the result to expect, and how long a run takes here.
  std::vector<double> seconds;
  for (int i = 0; i < 3; ++i) {
    CaseDir dir;
    Prepare(dir, m);
    Result r = RunFilsift(dir.path(), ListRun(0, -1));
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    ASSERT_TRUE(EndsWith(r.out, kDoneLine)) << r.out;
    for (const std::string& total :
         {"Total input file names processed:      " + PadLeft(std::to_string(kEntries), 5),
          "Total without descriptions to output:  " + PadLeft(std::to_string(m.movedCount), 5),
          "Total descriptions retained in input:  " + PadLeft(std::to_string(kEntries - m.movedCount), 5)})
      ASSERT_NE(r.out.find("\r\n" + total + "\r\n"), std::string::npos) << total << "\n" << r.out;
    ASSERT_EQ(ReadFile(dir / kList), m.kept) << "the complete run's list differs from the described entries";
    ASSERT_EQ(ReadFile(dir / kOut), m.old + m.moved) << "the complete run's output file differs";
    ASSERT_TRUE(TempFiles(dir.path()).empty());
    seconds.push_back(r.seconds);
  }
  std::sort(seconds.begin(), seconds.end());
  const long fullUs = std::lround(seconds[1] * 1e6);

  struct Kill {
    long us;
    Phase phase;
  };
  std::vector<Kill> kills;
  auto kill = [&](long us) { kills.push_back({us, KillAt(m, ending, us)}); };

  // From at once to well after the end.
  for (int i = 0; i < kSweep; ++i) kill(std::lround(1.3 * static_cast<double>(fullUs) * i / (kSweep - 1)));

  // More between the last kill that found the list unreplaced and the first
  // that found it replaced: the closing and the replacement.
  long lastBefore = 0, firstAfter = -1;
  for (const auto& k : kills) {
    if (k.phase == Phase::Replaced) {
      if (firstAfter < 0 || k.us < firstAfter) firstAfter = k.us;
    } else if (k.us > lastBefore) {
      lastBefore = k.us;
    }
  }
  if (firstAfter < 0) firstAfter = 3 * fullUs;  // a slow machine: none came late enough
  long lo = std::min(lastBefore, firstAfter), hi = std::max(lastBefore, firstAfter);
  for (int i = 1; i <= kRefine; ++i) kill(lo + (hi - lo) * i / (kRefine + 1));

  int counts[5] = {};
  for (const auto& k : kills) ++counts[static_cast<int>(k.phase)];
  long latest = 0;
  for (const auto& k : kills) latest = std::max(latest, k.us);
  std::printf("%s: %zu kills from 0 to %.1f ms (a complete run takes %.1f ms): ", strsignal(signal), kills.size(),
              static_cast<double>(latest) / 1000, static_cast<double>(fullUs) / 1000);
  const char* separator = "";
  for (int p = 0; p < 5; ++p) {
    if (counts[p] == 0) continue;
    std::printf("%s%d %s", separator, counts[p], PhaseName(static_cast<Phase>(p)));
    separator = ", ";
  }
  std::printf("\n");
}

std::string EndingName(const ::testing::TestParamInfo<Ending>& p) {
  return p.param.signal == SIGKILL ? "Sigkill" : "Sigterm";
}

INSTANTIATE_TEST_SUITE_P(Signals, SafetyTest, ::testing::Values(Ending{SIGKILL, false}, Ending{SIGTERM, false}),
                         EndingName);

// Whole lines: a break never falls between a line's text and its line end,
// and a second run after a kill never glues an entry to a line the kill cut
// short.
INSTANTIATE_TEST_SUITE_P(WholeLines, SafetyTest,
                         ::testing::Values(Ending{SIGKILL, true}, Ending{SIGTERM, true}), EndingName);

}  // namespace
}  // namespace filsift::test
