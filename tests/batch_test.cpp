// The program as a whole, its batch runner: the interpreter, the arguments,
// the failures and the question, each case a real run of the built program in
// a directory of its own.
#include <signal.h>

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
std::string SignalLog(const std::string& ignored, int runs) {
  std::string log;
  for (int i = 0; i < runs; ++i) log += "SigBlk:\t0000000000000000\nSigIgn:\t" + ignored + "\n";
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
               Is("sig", SignalLog("0000000000000000", 2))}},
    {.name = "batch_keeps_the_signals_ignored_at_start",
     .files = {File("files.bbs", kThree), File("sig.sh", kSignalRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=sig.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .ignoredSignals = {SIGHUP, SIGPIPE}},
     .out = Cat({Start("{DIR}/sig.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("sig", SignalLog("0000000000001001", 2))}},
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
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "interpreter_not_executable",
     .files = {File("files.bbs", kThree), File("move.sh", "exit 0\n"), File("interp", kRecorder, 0644)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "{DIR}/interp"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"ALPHA.ZIP\".",
                  "ERROR:  batch file not excuted on file name \"GAMMA.ARJ\"."},
                 Totals(3, 1, 2), kDone}),
     .exit = 253,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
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
     .after = {Gone("interp"), Gone("nodesc.txt")}},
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

}  // namespace
}  // namespace filsift::test
