// The program as a whole, its batch runner: the interpreter, the arguments,
// the failures and the question, each case a real run of the built program in
// a directory of its own.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

// The case tables name only the fields a case needs and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

// A batch file that records the signal mask and the ignored signals (one
// bit for each, signal n at bit n - 1) of a program the interpreter starts.
const std::string kSignalRecorder = "grep -E '^Sig(Blk|Ign):' /proc/self/status >> '{DIR}/sig'\n";
// glibc's posix_spawn, which the portable build starts the interpreter with,
// leaves the C library's two internal signals (32 and 33) ignored in the
// child, and they cannot be asked for by number; the BSDs and macOS have no
// such signals.
#if defined(FILSIFT_PORTABLE) && defined(__GLIBC__)
constexpr unsigned long long kSpawnIgnored = 0x180000000ull;
#else
constexpr unsigned long long kSpawnIgnored = 0;
#endif
std::string SignalLog(unsigned long long ignored, int runs) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", ignored | kSpawnIgnored);
  std::string log;
  for (int i = 0; i < runs; ++i) log += "SigBlk:\t0000000000000000\nSigIgn:\t" + std::string(hex) + "\n";
  return log;
}

// The batch runner.
const Case kBatch[] = {
    {.name = "interpreter_gets_batch_and_name_as_arguments",
     .files = {File("files.bbs", kShellList), File("interp", kRecorder, 0755), File("move.sh", "exit 0\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"},
             .env = {{"COMSPEC", "{DIR}/interp"}, {"MARK", "inherited"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, Totals(7, 1, 6), kDone}),
     .after = {Is("files.bbs", kShellKept), Is("nodesc.txt", Crlf({kBeta, ""})),
               Is("log", InterpreterLog(kShellNames, "{DIR}/move.sh")), Gone("PW"), Gone("PW2"),
               Gone("PW3")}},
    {.name = "sh_batch_gets_names_unchanged",
     .files = {File("files.bbs", kShellList), File("move.sh", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, Totals(7, 1, 6), kDone}),
     .after = {Is("files.bbs", kShellKept), Is("nodesc.txt", Crlf({kBeta, ""})),
               Is("log", ShLog(kShellNames, "{DIR}/move.sh")), Gone("PW"), Gone("PW2"), Gone("PW3")}},
    {.name = "default_extension_bat",
     .files = {File("files.bbs", kThree), File("move.BAT", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/move.BAT"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("log", ShLog({"ALPHA.ZIP", "GAMMA.ARJ"}, "{DIR}/move.BAT"))}},
    {.name = "second_batch_word_wins",
     .files = {File("files.bbs", kThree), File("first.sh", "echo first >> '{DIR}/log'\n"),
               File("second.sh", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=first.sh", "=second.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/second.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("log", ShLog({"ALPHA.ZIP", "GAMMA.ARJ"}, "{DIR}/second.sh"))}},
    {.name = "sigint_while_the_batch_runs_is_ignored",
     .files = {File("files.bbs", kThree), File("pause.sh", "touch '{DIR}/started'\nsleep 1\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=pause.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .signal = SIGINT,
             .signalWhen = "started"},
     .out = Cat({Start("{DIR}/pause.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})), Present("started")}},
    {.name = "sighup_ignored_at_start_stays_ignored",
     // Started under nohup: a hang-up does not end the run.
     .files = {File("files.bbs", kThree), File("pause.sh", "touch '{DIR}/started'\nsleep 1\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=pause.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .signal = SIGHUP,
             .signalWhen = "started",
             .ignoredSignals = {SIGHUP}},
     .out = Cat({Start("{DIR}/pause.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})), Present("started")}},
    {.name = "sigchld_ignored_at_start_still_waits_for_the_batch",
     // An inherited "ignore" for SIGCHLD must not make every run look unstarted.
     .files = {File("files.bbs", kThree), File("move.sh", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .ignoredSignals = {SIGCHLD}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("log", ShLog({"ALPHA.ZIP", "GAMMA.ARJ"}, "{DIR}/move.sh"))}},
    // What the interpreter starts with, as a program it starts sees it: the
    // signal mask and the ignored signals found at start, whatever the
    // program blocked, ignored or caught itself (SIGPIPE and SIGXFSZ are
    // ignored, SIGINT and SIGQUIT too while the batch runs).
    {.name = "batch_starts_with_the_signals_found_at_start",
     .files = {File("files.bbs", kThree), File("sig.sh", kSignalRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=sig.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/sig.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("sig", SignalLog(0, 2))}},
    {.name = "batch_keeps_the_signals_ignored_at_start",
     .files = {File("files.bbs", kThree), File("sig.sh", kSignalRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=sig.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .ignoredSignals = {SIGHUP, SIGPIPE}},
     .out = Cat({Start("{DIR}/sig.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("sig", SignalLog(0x1001, 2))},
     .notEmulated = kIgnoredNotPassedOn},
    {.name = "batch_output_follows_the_messages_before_it",
     // A batch that writes to the shared log: what the program wrote before
     // the run stands before it.
     .files = {File("files.bbs", kThree), File("say.sh", "printf 'moved %s\\r\\n' \"$1\"\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=say.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/say.sh"), Created(), kBlank, {"moved ALPHA.ZIP", "moved GAMMA.ARJ"},
                 Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "interpreter_missing",
     .files = {File("files.bbs", kThree), File("move.sh", "exit 0\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "{DIR}/nosuch"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"ALPHA.ZIP\".",
                  "ERROR:  batch file not excuted on file name \"GAMMA.ARJ\"."},
                 Totals(3, 1, 2), kDone}),
     .exit = 253,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))},
     .notEmulated = kVforkIsAFork},
    {.name = "interpreter_not_executable",
     .files = {File("files.bbs", kThree), File("move.sh", "exit 0\n"), File("interp", kRecorder, 0644)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "{DIR}/interp"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"ALPHA.ZIP\".",
                  "ERROR:  batch file not excuted on file name \"GAMMA.ARJ\"."},
                 Totals(3, 1, 2), kDone}),
     .exit = 253,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))},
     .notEmulated = kVforkIsAFork},
    {.name = "batch_removes_the_temporary_file",
     .files = {File("files.bbs", kThree), File("rmtemp.sh", "rm -f '{DIR}'/TF*\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=rmtemp.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/rmtemp.sh"), Created(), kBlank, Totals(3, 1, 2),
                 {"Temporary file \"{DIR}/{TEMP}\" not found.",
                  "MAJOR MALFUNCTION!!  There's no temporary file for the names with descriptions."}}),
     .exit = 254,
     .after = {Gone("nodesc.txt")}},
    {.name = "interpreter_missing_and_temporary_file_gone",
     // 254 outranks 253: the batch script is never run, so a second
     // described entry's batch cannot have removed it; the temporary file is
     // taken away by an interpreter that does start, for the first entry only.
     .files = {File("files.bbs", kThree),
               File("interp", "#!/bin/sh\nrm -f '{DIR}'/TF*\nrm -f '{DIR}/interp'\n", 0755),
               File("move.sh", "exit 0\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "{DIR}/interp"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"GAMMA.ARJ\"."}, Totals(3, 1, 2),
                 {"Temporary file \"{DIR}/{TEMP}\" not found.",
                  "MAJOR MALFUNCTION!!  There's no temporary file for the names with descriptions."}}),
     .exit = 254,
     .after = {Gone("interp"), Gone("nodesc.txt")},
     .notEmulated = kVforkIsAFork},
};
INSTANTIATE_TEST_SUITE_P(Batch, ProgramTest, ::testing::ValuesIn(kBatch), CaseName);

// The unanswered question after an abnormal batch result, with no terminal
// (as in cron): the two notice lines exactly as when the time runs out, and
// the run goes on at once, since nobody can answer.
TEST(ProgramRuns, BatchQuestionTimesOut) {
  CaseDir dir;
  Case c{.name = "batch_question_times_out",
         .files = {File("files.bbs", Crlf({kAlpha, kBeta})), File("fail.sh", "exit 3\n")},
         .run = {.args = {"files.bbs", "nodesc.txt", "=fail.sh"}, .env = {{"COMSPEC", "/bin/sh"}}, .timeoutMs = 40000},
         .out = Cat({Start("{DIR}/fail.sh"), Created(), kBlank,
                     {"", "ERROR:  return code from batch file was abnormal.  Abort program? (Y/N) ", "",
                      "Time for answer has expired - continuing program in case it is unattended.",
                      "If you still need to halt program, enter ^C.", ""},
                     Totals(2, 1, 1), kDone}),
         .exit = 0,
         .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta}))}};
  Result r = RunCase(c, dir);
  EXPECT_LT(r.seconds, 2.0);
}

// A write that fails stops the batch at once: the batch may move the upload
// its entry names, and a run that ends on a failed write leaves the list as
// it was, naming every upload still. Each file is limited to 64 KiB; in the
// one case the temporary file fills first, in the other the output file
// (on a file system of its own where there is one, so that the failure's
// drive tells the two apart). The batch counts its runs: it runs for every
// entry the full file took, and at most once more (the temporary file's
// entry whose write failed had its batch run first), never after that.
TEST(ProgramRuns, WriteFailureStopsTheBatch) {
  constexpr long kLimit = 64 * 1024;
  const std::string described = Row("F000000.ZIP", "A described file");  // 51 bytes with CR LF
  const std::string undescribed = Row("N000000.ZIP", kPhrase);         // 71 bytes with CR LF
  auto entry = [](const std::string& row, int i) {
    std::string n = std::to_string(1000000 + i).substr(1);
    return row.substr(0, 1) + n + row.substr(7);
  };
  Lines tempFills{kBeta}, outputFills;
  for (int i = 0; i < 200000; ++i) tempFills.push_back(entry(described, i));
  for (int i = 0; i < 100000; ++i) {
    outputFills.push_back(entry(undescribed, i));
    outputFills.push_back(entry(described, i));
  }
  const bool shmApart = MountPointOf("/dev/shm") == "/dev/shm" && MountPointOf("/dev/shm") != MountPointOf("/tmp") &&
                        access("/dev/shm", W_OK) == 0;
  struct {
    const char* name;
    const Lines& list;
    bool outputFills;
    long taken;  // the entries the full file takes whole
  } cases[] = {
      {"temporary_file_fills", tempFills, false, kLimit / static_cast<long>(described.size() + 2)},
      {"output_file_fills", outputFills, true, kLimit / static_cast<long>(undescribed.size() + 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseDir dir;
    CaseDir other(shmApart ? "/dev/shm" : "");
    const std::string out = other / "nodesc.txt";
    const std::string failed = MountPointOf(c.outputFills ? other.path() : dir.path());
    // A run that goes on past the bound is stopped by its batch, so that a
    // failure shows at once, not after tens of thousands of runs.
    const std::string count = "read n < '{DIR}/runs'\nn=$((n + 1))\necho $n > '{DIR}/runs'\n[ $n -le " +
                              std::to_string(c.taken + 1) + " ] || kill $PPID\n";
    Case run{.name = c.name,
             .files = {File("files.bbs", Crlf(c.list)), File("count.sh", count), File("runs", "0\n")},
             .run = {.args = {"files.bbs", out, "=count.sh"}, .env = {{"COMSPEC", "/bin/sh"}}, .fsizeLimit = kLimit},
             .out = Cat({Start("{DIR}/count.sh"), Created(out), kBlank,
                         {"", "FATAL ERROR:  run time error 101; drive " + failed + " disk write error (disk full).",
                          "              program address = {ADDR}."},
                         ReportStart(),
                         {"Output file:  " + out,
                          c.outputFills ? "re:              (closed without error|error in closing \\(DOS error "
                                          "101\\)); made by this run: deleted again\\."
                                        : "              closed without error; made by this run: deleted again.",
                          "TempOut file: {DIR}/{TEMP}",
                          c.outputFills ? "              closed without error; deleted, the input list is unchanged."
                                        : "re:              (closed without error|error in closing \\(DOS error "
                                          "101\\)); deleted, the input list is unchanged\\.",
                          "Shutdown completed."}}),
             .exit = 101,
             .after = {Unchanged("files.bbs"), Present("runs")}};
    RunCase(run, dir);
    // The output this run made went again with its entries.
    EXPECT_FALSE(std::filesystem::exists(out));
    const long runs = std::stol(ReadFile(dir / "runs"));
    EXPECT_GE(runs, c.taken);
    EXPECT_LE(runs, c.taken + 1);
  }
}

}  // namespace
}  // namespace filsift::test
