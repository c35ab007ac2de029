// Other programs touch the files while a run goes on: an upload processor
// appends entries to the list, a clean-up script renames the output file away
// (log rotation) or deletes it. Nothing may be lost: every entry, those of
// the list and the one appended, stands at the end in the list or in the
// output file under its name, or was in the output file when the other
// program took it away (renamed and read at once, as a rotation that packs
// the file does; or read and deleted): what was written to the file after
// that is lost. The disturbance comes at a random moment of the run
// (seeded); the losses are counted and printed.
//
// FILSIFT_CONCURRENT_RUNS sets the runs per kind of disturbance, FILSIFT_SEED
// the seed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "list_outcome.h"
#include "sift_model.h"

namespace filsift::test {
namespace {

const std::string kList = "bbs/files.bbs";
const std::string kOut = "out/nodesc.txt";
const std::string kRotated = "out/nodesc.old";

const ListModel& Model() {
  static const ListModel m = MixedModel(3000, 23, Crlf({Row("OLD.ZIP", kPhrase)}));
  return m;
}

Launch ListRun() {
  Launch run;
  run.args = {kList, kOut};
  run.timeoutMs = 20000;
  return run;
}

// Microseconds of a complete run here, the shortest of `tries`, so that
// the moments drawn fall inside a run; 0 when a run does not end
// complete.
double FullRunUs(int tries) {
  double fullUs = 1e9;
  for (int i = 0; i < tries; ++i) {
    CaseDir dir;
    MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, Model().list)});
    WriteFile(dir / kOut, Model().old);
    Result r = RunFilsift(dir.path(), ListRun());
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    if (r.exitCode != 0) return 0;
    fullUs = std::min(fullUs, r.seconds * 1e6);
  }
  return fullUs;
}

// The names of the entries in a text: every head line's first word.
std::set<std::string> Names(const std::string& text) {
  std::set<std::string> names;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line[0] != ' ') names.insert(line.substr(0, line.find(' ')));
    pos = end + 1;
  }
  return names;
}

enum Kind { kAppend, kRename, kDelete };
const char* const kKindNames[] = {"an entry appended to the list", "the output file renamed away",
                                  "the output file deleted"};

struct Figures {
  int runs = 0, runsLosing = 0, lost = 0, inRotated = 0;
};

// One run disturbed at `us` microseconds; returns the names lost.
std::vector<std::string> DisturbedRun(Kind kind, long us, int serial, bool describedAppend, std::string& ctx,
                                      int& inRotated) {
  const ListModel& m = Model();
  CaseDir dir;
  MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list)});
  WriteFile(dir / kOut, m.old);
  std::string added = "UPLOAD" + std::to_string(serial) + ".ZIP";
  std::string entry = Crlf({Row(added, describedAppend ? "Uploaded while the run went on" : kPhrase)});

  // What the other program took away with the output file.
  std::string taken;
  auto start = std::chrono::steady_clock::now();
  std::thread other([&] {
    std::this_thread::sleep_until(start + std::chrono::microseconds(us));
    if (kind == kAppend) {
      int fd = open((dir / kList).c_str(), O_WRONLY | O_APPEND);
      if (fd >= 0) {
        ssize_t n = write(fd, entry.data(), entry.size());
        (void)n;
        close(fd);
      }
    } else if (kind == kRename) {
      if (rename((dir / kOut).c_str(), (dir / kRotated).c_str()) == 0) taken = ReadFile(dir / kRotated);
    } else {
      int fd = open((dir / kOut).c_str(), O_RDONLY);
      if (fd >= 0) {
        if (unlink((dir / kOut).c_str()) == 0) {
          char buf[65536];
          for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) taken.append(buf, static_cast<size_t>(n));
        }
        close(fd);
      }
    }
  });
  Result r = RunFilsift(dir.path(), ListRun());
  other.join();
  ctx = std::string(kKindNames[kind]) + " at " + std::to_string(us) + " us (" + Describe(r) + ")";
  EXPECT_FALSE(r.timedOut) << ctx;
  EXPECT_EQ(r.termSignal, 0) << ctx;

  std::string list = ReadFile(dir / kList);
  std::string out = ReadFile(dir / kOut);
  // The list is whole in every case: as it was (with the appended entry, if
  // any), or the complete result (with the appended entry's copy, if the run
  // sifted it).
  bool whole = list == m.list || list == m.kept || list == m.list + entry || list == m.kept + entry;
  EXPECT_TRUE(whole) << ctx << ": the list is not whole (" << list.size() << " bytes)";
  bool replaced = list == m.kept || list == m.kept + entry;
  if (!replaced) {
    EXPECT_NE(r.exitCode, 0) << ctx << ": the list was not replaced, yet the run ended as complete";
  }

  std::set<std::string> want = Names(m.list);
  if (kind == kAppend) want.insert(added);
  std::set<std::string> have = Names(list), there = Names(out), gone = Names(taken);
  have.insert(there.begin(), there.end());
  have.insert(gone.begin(), gone.end());
  std::set<std::string> rotated = Names(ReadFile(dir / kRotated));
  std::vector<std::string> lost;
  for (const auto& n : want)
    if (have.count(n) == 0) {
      lost.push_back(n);
      if (rotated.count(n) != 0) ++inRotated;
    }
  return lost;
}

// Nothing lost: the list grown during the run is read on or not replaced,
// and an output file that no longer stands under its name stops the
// replacement.
TEST(ConcurrentWriters, NothingLost) {
  const long runs = EnvCount("FILSIFT_CONCURRENT_RUNS", 100);
  const uint64_t seed = static_cast<uint64_t>(EnvCount("FILSIFT_SEED", 1993));
  // A complete run's length here: the moments are spread over it.
  const double fullUs = FullRunUs(5);
  ASSERT_GT(fullUs, 0) << "a complete run failed";
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> when(0.0, 1.1);
  int serial = 0;
  for (Kind kind : {kAppend, kRename, kDelete}) {
    Figures fig;
    for (long i = 0; i < runs; ++i) {
      long us = std::lround(when(rng) * fullUs);
      std::string ctx;
      int inRotated = 0;
      std::vector<std::string> lost = DisturbedRun(kind, us, ++serial, i % 2 == 0, ctx, inRotated);
      ++fig.runs;
      fig.lost += static_cast<int>(lost.size());
      fig.inRotated += inRotated;
      if (!lost.empty()) {
        ++fig.runsLosing;
        ADD_FAILURE() << ctx << ": " << lost.size() << " entries in neither the list nor the output file, "
                      << "the first " << lost.front();
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    std::printf("seed %llu: %s at random moments (0 to %.1f ms): %d of %d runs lost entries, %d entries lost in "
                "all (%d of them written to the renamed file after it was taken)\n",
                static_cast<unsigned long long>(seed), kKindNames[kind], fullUs * 1.1 / 1000, fig.runsLosing,
                fig.runs, fig.lost, fig.inRotated);
  }
}

// An editor saves the list while a run goes on: by writing a new copy and
// renaming it over the list, or by writing the whole text over the list in
// place (a typo mended in a description: the same length). The edit is
// never lost: the run ends complete with the edit in the new list (it came
// before the list was read), or ends 32 with the list as the editor left it
// and the output file as before the run, or the save came after the list
// was replaced and the editor's text is the list, or it went into the old
// list after the last look and is kept beside the new one (ends 32).
enum Save { kRenameSave, kInPlaceSave };
const char* const kSaveNames[] = {"a rename-save", "a same-size save in place"};

TEST(ConcurrentWriters, EditorSavesAreNeverOverwritten) {
  const long runs = EnvCount("FILSIFT_EDITOR_RUNS", 200);
  const uint64_t seed = static_cast<uint64_t>(EnvCount("FILSIFT_SEED", 1993)) + 7;
  const ListModel& m = Model();
  // The edit: one letter of the first described entry's description.
  const std::string from = "A";
  std::string edited = m.list;
  const size_t at = edited.find(m.kept.substr(0, m.kept.find("\r\n")));
  ASSERT_NE(at, std::string::npos);
  const size_t letter = edited.find_first_not_of(' ', at + 34) ;
  ASSERT_NE(letter, std::string::npos);
  edited[letter] = edited[letter] == 'Q' ? 'R' : 'Q';
  const Sifted editedSift = SiftText(edited, kPhrase, 34);
  ASSERT_NE(editedSift.kept, m.kept);
  const double fullUs = FullRunUs(3);
  ASSERT_GT(fullUs, 0) << "a complete run failed";
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> when(0.0, 1.1);
  for (Save save : {kRenameSave, kInPlaceSave}) {
    int complete = 0, refused = 0, after = 0, rescued = 0;
    for (long i = 0; i < runs; ++i) {
      long us = std::lround(when(rng) * fullUs);
      CaseDir dir;
      MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list)});
      WriteFile(dir / kOut, m.old);
      // The time of the list's last write moves in steps of the clock tick:
      // the run starts a few ticks after the list was made.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      auto start = std::chrono::steady_clock::now();
      std::thread editor([&] {
        std::this_thread::sleep_until(start + std::chrono::microseconds(us));
        if (save == kRenameSave) {
          WriteFile(dir / "bbs/files.new", edited);
          EXPECT_EQ(rename((dir / "bbs/files.new").c_str(), (dir / kList).c_str()), 0);
        } else {
          int fd = open((dir / kList).c_str(), O_WRONLY);
          if (fd >= 0) {
            EXPECT_EQ(pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
            close(fd);
          }
        }
      });
      Result r = RunFilsift(dir.path(), ListRun());
      editor.join();
      std::string ctx = std::string(kSaveNames[save]) + " at " + std::to_string(us) + " us (" + Describe(r) + ")";
      const std::string list = ReadFile(dir / kList), out = ReadFile(dir / kOut);
      if (r.exitCode == 0 && list == editedSift.kept) {
        ++complete;
        EXPECT_EQ(out, m.old + editedSift.moved) << ctx;
      } else if (r.exitCode == 32 && Exists(dir / "bbs/files.bbs.{L}")) {
        // Saved in place into the old list after the last look: the new
        // list stands, and the edited old one beside it.
        ++rescued;
        EXPECT_TRUE(ReadFile(dir / "bbs/files.bbs.{L}") == edited) << ctx << ": the rescue file is not the edited list";
        EXPECT_TRUE(list == m.kept) << ctx;
        EXPECT_NE(r.out.find("was changed during its replacement: it is kept in"), std::string::npos) << ctx;
      } else if (r.exitCode == 32) {
        ++refused;
        EXPECT_TRUE(list == edited) << ctx << ": ended 32, but the list is not as the editor left it";
        EXPECT_TRUE(out == m.old) << ctx << ": ended 32, but the output file is not as before the run";
      } else if (r.exitCode == 0 && list.size() >= edited.size() && list.substr(0, edited.size()) == edited) {
        ++after;  // saved over the new list, after the replacement
      } else {
        ADD_FAILURE() << ctx << ": the edit was lost (" << list.size() << " bytes in the list)\n" << r.out;
      }
      EXPECT_TRUE(TempFiles(dir.path()).empty()) << ctx;
      if (::testing::Test::HasFailure()) return;
    }
    std::printf("seed %llu: %s at random moments (0 to %.1f ms), %ld runs: %d complete with the edit, %d ended 32 "
                "with the list as saved, %d ended 32 with the edited old list kept beside the new one, %d saved "
                "after the replacement; 0 edits lost\n",
                static_cast<unsigned long long>(seed), kSaveNames[save], fullUs * 1.1 / 1000, runs, complete,
                refused, rescued, after);
  }
}

// An upload processor appends an entry every third of a run: how many runs
// end 32 (the list grew after the pass's last look, and stays unsifted) is
// counted and printed, and no entry is lost. The pass flushes its files at
// the list's end and looks again, so the last look comes close before the
// rename.
TEST(ConcurrentWriters, AppenderEndsFewRunsWith32) {
  const long runs = EnvCount("FILSIFT_APPENDER_RUNS", 30);
  const ListModel& m = Model();
  const double fullUs = FullRunUs(3);
  ASSERT_GT(fullUs, 0) << "a complete run failed";
  const auto every = std::chrono::microseconds(std::max(200L, std::lround(fullUs / 3)));
  int ended32 = 0, appended = 0;
  for (long i = 0; i < runs; ++i) {
    CaseDir dir;
    MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list)});
    WriteFile(dir / kOut, m.old);
    std::atomic<bool> done{false};
    std::string added;
    std::thread appender([&] {
      for (int n = 0; !done; ++n) {
        std::this_thread::sleep_for(every);
        const std::string entry = Crlf({Row("UP" + std::to_string(i) + "_" + std::to_string(n) + ".ZIP", kPhrase)});
        int fd = open((dir / kList).c_str(), O_WRONLY | O_APPEND);
        if (fd < 0) continue;
        if (write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size())) added += entry;
        close(fd);
      }
    });
    Result r = RunFilsift(dir.path(), ListRun());
    done = true;
    appender.join();
    appended += static_cast<int>(Names(added).size());
    std::string ctx = "run " + std::to_string(i) + " (" + Describe(r) + ")";
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 32) << ctx << "\n" << r.out;
    if (r.exitCode == 32) ++ended32;
    std::set<std::string> want = Names(m.list + added), have = Names(ReadFile(dir / kList));
    for (const auto& n : Names(ReadFile(dir / kOut))) have.insert(n);
    for (const auto& n : want) EXPECT_EQ(have.count(n), 1u) << ctx << ": " << n << " lost";
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("an entry appended every %.1f ms to runs of about %.1f ms (%d appended in %ld runs): %d ended 32, "
              "none lost\n",
              static_cast<double>(every.count()) / 1000, fullUs / 1000, appended, runs, ended32);
}

// The example appender (examples/add-entry.sh), started at random moments
// of runs: it waits for the run's lock, so its entry lands in the list that
// stands after the run, and no run ends 32 for it.
TEST(ConcurrentWriters, TheExampleAppenderLosesNothingAndStopsNoRun) {
  const long runs = EnvCount("FILSIFT_CONCURRENT_RUNS", 50);
  const ListModel& m = Model();
  std::mt19937_64 rng(static_cast<uint64_t>(EnvCount("FILSIFT_SEED", 1993)) + 11);
  std::uniform_int_distribution<long> when(0, 4000);
  for (long i = 0; i < runs; ++i) {
    CaseDir dir;
    MakeFixtures(dir.path(), {Dir("bbs"), Dir("out"), File(kList, m.list)});
    WriteFile(dir / kOut, m.old);
    const std::string entry = Crlf({Row("ADDED" + std::to_string(i) + ".ZIP", kPhrase)});
    WriteFile(dir / "entry.txt", entry);
    const long us = when(rng);
    int status = -1;
    std::thread appender([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
      const std::string command = "'" FILSIFT_EXAMPLES "/add-entry.sh' '" + (dir / kList) + "' < '" +
                                  (dir / "entry.txt") + "'";
      status = std::system(command.c_str());
    });
    Result r = RunFilsift(dir.path(), ListRun());
    appender.join();
    std::string ctx = "the example appender at " + std::to_string(us) + " us (" + Describe(r) + ")";
    EXPECT_EQ(status, 0) << ctx;
    EXPECT_EQ(r.exitCode, 0) << ctx << "\n" << r.out;
    const std::string list = ReadFile(dir / kList);
    EXPECT_TRUE(list == m.kept + entry || list == SiftText(m.list + entry, kPhrase, 34).kept) << ctx;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace filsift::test
