// The list files when the world around the run moves: an output file whose
// text ends at an end mark, text after the list's end mark, a list that
// holds the notice and more, an output file moved or deleted during the run,
// entries appended to the list while it is sifted, abnormal ends that must
// leave no temporary file, flushes to stable storage that fail, and a
// rename of the list that the system refuses for a while. Each
// case is a real run of the built program in a directory of its own; where
// a fault must be forced, a small preloaded library makes one system call
// fail or act (tests/support/fault_shim.h).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

// The case tables name only the fields a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

// The header of a run-time error other than 101 and 105.
Lines Unidentified(int code) {
  return {"", "FATAL ERROR:  unidentified run time error.  If you cannot resolve the problem,",
          "              please record all the information that follows and contact the",
          "              author for help.  Error code = " + std::to_string(code) + "  Program address = {ADDR}."};
}

// The file part of the shutdown report up to the input file's status line,
// when the pass had closed the list already.
Lines ReportAfterThePass() {
  Lines lines = ReportStart();
  lines.back() = "              never opened or already closed.";
  return lines;
}

// The fault injector (tests/support/fault_shim.h) with its plan for the
// files of the case directory, and the further settings the plan needs.
using Env = std::vector<std::pair<std::string, std::string>>;
Env Fault(const std::string& plan, const Env& more = {}) {
  Env env = {{"LD_PRELOAD", FILSIFT_FAULT_SHIM}, {"FILSIFT_FAULT_DIR", "{DIR}"}, {"FILSIFT_FAULT", plan}};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A run over two described entries that fails after the list was replaced.
Lines FailedAfterTheReplacement(int code) {
  return Cat({Start(), Created(), kBlank, Totals(2, 0, 2),
              {"All input file names had descriptions (none were written to the output file).",
               "Output file \"{DIR}/nodesc.txt\" size = 0 : deleted."},
              Unidentified(code), ReportAfterThePass(),
              {"Output file:  never opened or already deleted for 0 size.",
               "TempOut file: already renamed input file.", "Shutdown completed."}});
}

// An upload that lacks its description, appended to the list during a run.
const std::string kUpload = Row("DELTA.ZIP", kPhrase);
const std::string kOtherNames = "Input file \"{DIR}/files.bbs\" has other names (hard links): they keep the old list.";


// Appending to an output file whose text ends at an end mark: the new head
// line never glues onto the last line of the text that stays.
const Case kAppend[] = {
    {.name = "mark_first_of_the_last_128_bytes_after_an_unended_line",
     .files = {File("files.bbs", kThree), File("nodesc.txt", "OLD\x1a" + std::string(127, 'j'))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({"OLD", kBeta}))}},
    {.name = "mark_first_of_the_last_128_bytes_after_a_whole_line",
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld}) + "\x1a" + std::string(127, 'j'))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kOld, kBeta}))}},
    {.name = "mark_first_of_the_last_128_bytes_after_a_line_ended_by_lf",
     .files = {File("files.bbs", kThree), File("nodesc.txt", kOld + "\n\x1a" + std::string(127, 'j'))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", kOld + "\n" + Crlf({kBeta}))}},
};
INSTANTIATE_TEST_SUITE_P(Append, ProgramTest, ::testing::ValuesIn(kAppend), CaseName);

// The notice line that replaced a list without described entries is no
// entry: alone it stops the run at once; with lines after it (uploads the
// BBS appended below it), it is dropped and those lines are the list.
const Case kNoticeLine[] = {
    {.name = "notice_then_uploads_are_sifted",
     .files = {File("files.bbs", Crlf({kNotice, kAlpha, kBeta}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "notice_then_only_undescribed_uploads_gets_the_notice_again",
     .files = {File("files.bbs", Crlf({kNotice, kBeta}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(1, 1, 0), {kNotice}, kDone}),
     .exit = 252,
     .after = {Is("files.bbs", Crlf({kNotice})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "notice_then_only_described_uploads",
     .files = {File("files.bbs", Crlf({kNotice, kAlpha}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(1, 0, 1),
                 {"All input file names had descriptions (none were written to the output file).",
                  "Output file \"{DIR}/nodesc.txt\" size = 0 : deleted."},
                 kDone}),
     .exit = 251,
     .after = {Is("files.bbs", Crlf({kAlpha})), Gone("nodesc.txt")}},
    {.name = "notice_twice_then_an_upload",
     .files = {File("files.bbs", Crlf({kNotice, kNotice, kBeta, kAlpha}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "notice_then_a_blank_line_is_an_empty_list",
     .files = {File("files.bbs", Crlf({kNotice, ""}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" is empty.", "FILSIFT has nothing to do!"}}),
     .exit = 249},
    {.name = "notice_without_line_end_stops",
     .files = {File("files.bbs", kNotice)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" has no file names.", "FILSIFT has nothing to do!"}}),
     .exit = 252},
    {.name = "notice_then_end_mark_stops",
     .files = {File("files.bbs", Crlf({kNotice}) + "\x1a" + Crlf({kAlpha}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" has no file names.", "FILSIFT has nothing to do!"}}),
     .exit = 252},
    {.name = "notice_gets_no_batch_run",
     .files = {File("files.bbs", Crlf({kNotice, kAlpha, kBeta})),
               File("log.sh", "printf '[%s]\\n' \"$1\" >> '{DIR}/log'\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=log.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/log.sh"), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta})), Is("log", "[ALPHA.ZIP]\n")}},
};
INSTANTIATE_TEST_SUITE_P(NoticeLine, ProgramTest, ::testing::ValuesIn(kNoticeLine), CaseName);

// Described entries first, then enough without description to fill a
// small disk, more than two of the output file's blocks of 1 MiB (a block
// is written while the next one fills, and a failing write is met when the
// next block is handed over): the output file fills up during the pass,
// while the temporary file holds entries.
std::string DescribedThenMany() {
  Lines lines{kAlpha, kGamma};
  for (int i = 0; i < 50000; ++i) lines.push_back(Row("N" + std::to_string(1000 + i) + ".ZIP", kPhrase));
  return Crlf(lines);
}

// A batch file that stops at GAMMA.ARJ for a signal, after ALPHA.ZIP was
// copied to the temporary file.
const std::string kStopAtGamma =
    "if [ \"$1\" = GAMMA.ARJ ]; then touch '{DIR}/started'; sleep 20; fi\n";

// Abnormal ends after the temporary file was created and before it replaced
// the list: the temporary file, which only holds copies of entries that
// still stand in the list, is deleted, and the report says so.
const Case kNoTempLeft[] = {
    {.name = "full_disk_on_the_output_file",
     .files = {File("files.bbs", DescribedThenMany())},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 65536},
     .out = Cat({Start(), Created(), kBlank,
                 {"", "FATAL ERROR:  run time error 101; drive {MOUNT} disk write error (disk full).",
                  "              program address = {ADDR}."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); "
                  "made by this run: deleted again\\.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; deleted, the input list is unchanged.",
                  "Shutdown completed."}}),
     .exit = 101,
     .after = {Gone("nodesc.txt")}},
    {.name = "signal_during_a_batch_run",
     .files = {File("files.bbs", kThree), File("stop.sh", kStopAtGamma)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=stop.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .signal = SIGTERM,
             .signalWhen = "started",
             .timeoutMs = 15000},
     .out = Cat({Start("{DIR}/stop.sh"), Created(), kBlank,
                 {"", "CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; made by this run: deleted again.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; deleted, the input list is unchanged.",
                  "Shutdown completed."}}),
     .exit = 255,
     .after = {Gone("nodesc.txt"), Present("started")}},
    {.name = "failed_replacement",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("rename:1+:EIO")},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), Unidentified(31), ReportAfterThePass(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "              never opened or already closed; made by this run: deleted again.",
                  "TempOut file: {DIR}/{TEMP}",
                  "              never opened or already closed; deleted, the input list is unchanged.",
                  "Shutdown completed."}}),
     .exit = 31,
     .after = {Gone("nodesc.txt")}},
    {.name = "failed_flush_of_a_file",
     // Met where the pass writes both files out at the list's end, before
     // it closes them: the report's closing flushes fail again.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("fsync:2+:EIO")},
     .out = Cat({Start(), Created(), kBlank, Unidentified(162), ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "              error in closing (DOS error 162); made by this run: deleted again.",
                  "TempOut file: {DIR}/{TEMP}",
                  "              error in closing (DOS error 162); deleted, the input list is unchanged.",
                  "Shutdown completed."}}),
     .exit = 162,
     .after = {Gone("nodesc.txt")}},
};
INSTANTIATE_TEST_SUITE_P(NoTempLeft, ProgramTest, ::testing::ValuesIn(kNoTempLeft), CaseName);

// Only the flush the flusher thread makes during the pass fails; the
// closing flush that follows succeeds, as the system reports a failure
// once: the file failed all the same. The list takes enough described
// entries for the temporary file to be flushed during the pass (every
// 8 MiB) before its closing flush; it is
// made here, not with the tables, which every test program builds at its
// start. The list and its temporary file stand in a directory of their
// own, the only one the injector acts in, so that the output file's
// closing flush cannot take the failure first.
TEST(NoTempLeft, FailedFlushBehindThePass) {
  Lines lines{kBeta};
  for (int i = 0; i < 140000; ++i)
    lines.push_back(Row("D" + std::to_string(100000 + i) + ".ZIP", "Described well enough to be kept"));
  const std::string list = Crlf(lines);
  CaseDir dir;
  Case c{.name = "failed_flush_behind_the_pass",
         .files = {File("area/files.bbs", list)},
         .run = {.args = {"area/files.bbs", "nodesc.txt"},
                 .env = {{"LD_PRELOAD", FILSIFT_FAULT_SHIM},
                         {"FILSIFT_FAULT_DIR", "{DIR}/area"},
                         {"FILSIFT_FAULT", "fsync:2:EIO"}}},
         // Met where the pass writes both files out at the list's end,
         // before it closes them.
         .out = Cat({Start(), Created(), kBlank, Unidentified(162),
                     {"", "Attempting to close all open files and shut down . . .",
                      "Input file:   {DIR}/area/files.bbs", "              closed without error.",
                      "Output file:  {DIR}/nodesc.txt",
                      "              closed without error; made by this run: deleted again.",
                      "TempOut file: {DIR}/area/{TEMP}",
                      "              closed without error; deleted, the input list is unchanged.",
                      "Shutdown completed."}}),
         .exit = 162,
         .after = {Is("area/files.bbs", list), Gone("nodesc.txt")}};
  RunCase(c, dir);
}

// Text after the list's end mark is not read, but the new list keeps it:
// the new text, the mark, then every byte that followed it.
std::string EveryByte(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}
const std::string kBigTail = EveryByte(200000);  // more than any file buffer

const Case kAfterTheMark[] = {
    {.name = "lists_joined_by_a_binary_copy",
     .files = {File("files.bbs", kThree + "\x1a" + Crlf({"SECOND LIST", kUpload}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + "\x1a" + Crlf({"SECOND LIST", kUpload})),
               Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "mark_that_ends_the_file_adds_nothing",
     .files = {File("files.bbs", kThree + "\x1a")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "editor_padding_of_end_marks",
     .files = {File("files.bbs", kThree + std::string(5, '\x1a'))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + std::string(5, '\x1a')), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "mark_inside_a_line",
     .files = {File("files.bbs", Crlf({kBeta}) + kAlpha + "\x1a" + "rest\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha}) + "\x1a" + "rest\r\n"), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "tail_larger_than_any_buffer_with_every_byte_value",
     .files = {File("files.bbs", kThree + "\x1a" + kBigTail)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + "\x1a" + kBigTail), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "notice_line_keeps_the_tail_too",
     .files = {File("files.bbs", Crlf({kBeta}) + "\x1a" + "tail")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(1, 1, 0), {kNotice}, kDone}),
     .exit = 252,
     .after = {Is("files.bbs", Crlf({kNotice}) + "\x1a" + "tail"), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "bytes_appended_after_the_mark_during_the_run",
     .files = {File("files.bbs", kThree + "\x1a"),
               File("add.sh", "if [ \"$1\" = ALPHA.ZIP ]; then printf 'MORE\\r\\n' >> '{DIR}/files.bbs'; fi\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=add.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/add.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + "\x1a" + "MORE\r\n"), Is("nodesc.txt", Crlf({kBeta}))}},
};
INSTANTIATE_TEST_SUITE_P(AfterTheMark, ProgramTest, ::testing::ValuesIn(kAfterTheMark), CaseName);

// A batch file that does `what` when it is run for ALPHA.ZIP.
Fixture AtAlpha(const std::string& what) {
  return File("act.sh", "if [ \"$1\" = ALPHA.ZIP ]; then " + what + "; fi\n");
}

// The end of a run whose output file was moved away or deleted while the
// run went on: the entries written to it stay in the list too.
Lines OutputMoved(int entries, int noDesc, int desc) {
  return Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(entries, noDesc, desc),
              {"Output file \"{DIR}/nodesc.txt\" was moved or deleted during the run."}, ReportAfterThePass(),
              {"Output file:  {DIR}/nodesc.txt",
               "              never opened or already closed; moved or deleted during the run.",
               "TempOut file: {DIR}/{TEMP}",
               "              never opened or already closed; deleted, the input list is unchanged.",
               "Shutdown completed."}});
}

const std::string kMoving = Crlf({kBeta, kAlpha, kUpload});
const Launch kActRun = {.args = {"files.bbs", "nodesc.txt", "=act.sh"}, .env = {{"COMSPEC", "/bin/sh"}}};

// The output file moved away or deleted while the run goes on (log
// rotation, a clean-up script): the list is not replaced.
const Case kOutputMoved[] = {
    {.name = "output_deleted",
     .files = {File("files.bbs", kMoving), AtAlpha("rm nodesc.txt")},
     .run = kActRun,
     .out = OutputMoved(3, 2, 1),
     .exit = 2,
     .after = {Unchanged("files.bbs"), Gone("nodesc.txt")}},
    {.name = "output_renamed_away",
     .files = {File("files.bbs", kMoving), AtAlpha("mv nodesc.txt rotated.txt")},
     .run = kActRun,
     .out = OutputMoved(3, 2, 1),
     .exit = 2,
     .after = {Unchanged("files.bbs"), Gone("nodesc.txt"), Is("rotated.txt", Crlf({kBeta, kUpload}))}},
    {.name = "output_renamed_away_and_a_new_empty_one_made",
     // The new empty file is not the run's: it is neither deleted nor written.
     .files = {File("files.bbs", kMoving), AtAlpha("mv nodesc.txt rotated.txt; : > nodesc.txt")},
     .run = kActRun,
     .out = OutputMoved(3, 2, 1),
     .exit = 2,
     .after = {Unchanged("files.bbs"), Is("nodesc.txt", ""), Is("rotated.txt", Crlf({kBeta, kUpload}))}},
    {.name = "output_deleted_and_made_again_with_text",
     .files = {File("files.bbs", kMoving), AtAlpha("rm nodesc.txt; echo other > nodesc.txt")},
     .run = kActRun,
     .out = OutputMoved(3, 2, 1),
     .exit = 2,
     .after = {Unchanged("files.bbs"), Is("nodesc.txt", "other\n")}},
    {.name = "output_renamed_away_and_back",
     .files = {File("files.bbs", kMoving), AtAlpha("mv nodesc.txt r.txt; mv r.txt nodesc.txt")},
     .run = kActRun,
     .out = Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(3, 2, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta, kUpload}))}},
    {.name = "output_that_got_nothing_deleted",
     // Nothing was written to it, so nothing is lost: the list is replaced.
     .files = {File("files.bbs", Crlf({kAlpha, kGamma})), AtAlpha("rm nodesc.txt")},
     .run = kActRun,
     .out = Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(2, 0, 2),
                 {"All input file names had descriptions (none were written to the output file)."}, kDone}),
     .exit = 250,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Gone("nodesc.txt")}},
    {.name = "empty_file_under_the_output_name_is_not_deleted",
     .files = {File("files.bbs", Crlf({kAlpha, kGamma})), AtAlpha("mv nodesc.txt r.txt; : > nodesc.txt")},
     .run = kActRun,
     .out = Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(2, 0, 2),
                 {"All input file names had descriptions (none were written to the output file)."}, kDone}),
     .exit = 250,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", ""), Is("r.txt", "")}},
};
INSTANTIATE_TEST_SUITE_P(OutputMoved, ProgramTest, ::testing::ValuesIn(kOutputMoved), CaseName);

// The end of a run whose list changed after it was last read.
Lines ListChanged(const Lines& start, int entries, int noDesc, int desc) {
  return Cat({start, Created(), kBlank, Totals(entries, noDesc, desc),
              {"Input file \"{DIR}/files.bbs\" was changed during the run."}, ReportAfterThePass(),
              {"Output file:  {DIR}/nodesc.txt",
               "              never opened or already closed; made by this run: deleted again.",
               "TempOut file: {DIR}/{TEMP}",
               "              never opened or already closed; deleted, the input list is unchanged.",
               "Shutdown completed."}});
}

// Entries appended to the list while the run goes on (upload processors):
// read on when they come before the end of the text, and never lost when
// they come later.
const Case kAppended[] = {
    {.name = "appended_while_the_pass_goes_on",
     .files = {File("files.bbs", Crlf({kAlpha, kBeta})), AtAlpha("printf '%s\\r\\n' '" + kUpload + "' >> files.bbs")},
     .run = kActRun,
     .out = Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(3, 2, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta, kUpload}))}},
    {.name = "appended_after_the_last_line_was_read",
     // The last line, without its line end, is read before the batch runs
     // for it; the appender gives it its line end first.
     .files = {File("files.bbs", Crlf({kBeta}) + kAlpha),
               AtAlpha("printf '\\r\\n%s\\r\\n' '" + kUpload + "' >> files.bbs")},
     .run = kActRun,
     .out = Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(3, 2, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({kBeta, kUpload}))}},
    {.name = "appended_to_a_line_already_read",
     // Glued to a line already copied as whole: the list stays as it is.
     .files = {File("files.bbs", Crlf({kBeta}) + kAlpha), AtAlpha("printf 'GLUED\\r\\n' >> files.bbs")},
     .run = kActRun,
     .out = ListChanged(Start("{DIR}/act.sh"), 3, 1, 2),
     .exit = 32,
     .after = {Is("files.bbs", Crlf({kBeta}) + kAlpha + "GLUED\r\n"), Gone("nodesc.txt")}},
    {.name = "appended_while_the_pass_writes_its_files_out",
     // At the list's end the pass flushes both files to the disk and looks
     // again: an entry that came meanwhile is sifted with the rest.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("fsync:2:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = Cat({Start(), Created(), kBlank, Totals(4, 2, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta, kUpload}))}},
    {.name = "appended_after_the_pass_before_the_replacement",
     // The closing flush of the output, after the pass's last look.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("fsync:4:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = ListChanged(Start(), 3, 1, 2),
     .exit = 32,
     .after = {Is("files.bbs", kThree + kUpload + "\r\n"), Gone("nodesc.txt")}},
    {.name = "appended_after_the_mark_after_the_pass",
     // Bytes after the end mark are no entries; they are kept as they stand
     // when the new list is made.
     .files = {File("files.bbs", kThree + "\x1a")},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("fsync:2:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", "LATE\r\n"}})},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + "\x1a" + "LATE\r\n"), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "appended_while_a_refused_rename_waits",
     // The list is looked at again before the rename is asked for again.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:append;rename:1:EBUSY",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = ListChanged(Start(), 3, 1, 2),
     .exit = 32,
     .after = {Is("files.bbs", kThree + kUpload + "\r\n"), Gone("nodesc.txt")}},
    {.name = "appended_to_the_old_list_at_the_rename",
     // A writer that had the list open before the rename and wrote after
     // the last look: its text is put at the end of the new list.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma, kUpload})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "line_end_of_the_last_line_written_to_the_old_list_at_the_rename",
     // The new list ended that line already: its line end is not doubled.
     .files = {File("files.bbs", Crlf({kAlpha, kBeta}) + kGamma)},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", "\r\n" + kUpload + "\r\n"}})},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma, kUpload})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "lf_after_a_last_cr_written_to_the_old_list_at_the_rename",
     .files = {File("files.bbs", Crlf({kAlpha, kBeta}) + kGamma + "\r")},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", "\n" + kUpload + "\n"}})},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}) + kUpload + "\n"), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "failure_to_keep_the_text_written_at_the_rename_is_a_run_time_error",
     // The list is replaced already; the failure is reported with its number.
     // The copy's flush fails, and so does the rescue file's: the text
     // stands in both, never nowhere, and the list before the run stays
     // under the temporary name, with the run's record, for the next run.
     .files = {File("files.bbs", Crlf({kAlpha, kGamma}))},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:append;fsync@rename:1+:EIO",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = FailedAfterTheReplacement(162),
     .exit = 162,
     .after = kListsChangePlaces
                  ? std::vector<After>{Is("files.bbs", Crlf({kAlpha, kGamma, kUpload})),
                                       Is("files.bbs.{L}", kUpload + "\r\n"), Present("files.bbs.{R}"),
                                       Gone("nodesc.txt")}
                  : std::vector<After>{Is("files.bbs", Crlf({kAlpha, kGamma, kUpload})),
                                       Is("files.bbs.{L}", kUpload + "\r\n"), Gone("nodesc.txt")},
     .tempsLeft = kListsChangePlaces ? 1 : 0},
    {.name = "text_written_at_the_rename_is_kept_when_the_directory_flush_fails",
     // It is kept at once: the failing flush ends the run before a second
     // look at the old list.
     .files = {File("files.bbs", Crlf({kAlpha, kGamma}))},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:append;dirfsync@rename:1:EIO",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = FailedAfterTheReplacement(162),
     .exit = 162,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma, kUpload})), Gone("nodesc.txt")}},
    {.name = "list_with_a_second_name",
     // Replaced under the name given; the other name keeps the old list,
     // and the run says so.
     .files = {File("files.bbs", kThree), HardLink("area2.bbs", "files.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {kOtherNames}, Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})), Is("area2.bbs", kThree)}},
    {.name = "appended_to_the_old_list_at_the_directory_flush",
     // The writer's handle on the old list is a second name of it here; it
     // writes while the list's directory is flushed after the rename.
     .files = {File("files.bbs", kThree), HardLink("writer", "files.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("dirfsync@rename:1:append",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/writer"}, {"FILSIFT_FAULT_TEXT", kUpload + "\r\n"}})},
     .out = Cat({Start(), {kOtherNames}, Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma, kUpload})), Is("nodesc.txt", Crlf({kBeta})),
               Is("writer", kThree + kUpload + "\r\n")}},
    {.name = "new_list_is_locked_from_the_rename",
     // Software that opens the list by its name right after the rename
     // waits for the run, as it would have for the old list.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"},
             .env = Fault("rename:1:lockprobe",
                          {{"FILSIFT_FAULT_FILE", "{DIR}/files.bbs"}, {"FILSIFT_FAULT_PROBE_OUT", "{DIR}/probe"}})},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})), Is("probe", "locked\n")}},
};
INSTANTIATE_TEST_SUITE_P(Appended, ProgramTest, ::testing::ValuesIn(kAppended), CaseName);

// The list's advisory lock (flock, exclusive) is held for the whole run.
// Another holder is waited for a few seconds, never without end; one that
// holds it longer ends the run with 32 and nothing touched.
TEST(ListLock, HeldByAnotherProgramEndsTheRunUntouched) {
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", kThree)};
  MakeFixtures(dir.path(), files);
  int fd = open((dir / "files.bbs").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 15000});
  close(fd);
  EXPECT_EQ(r.exitCode, 32) << Describe(r);
  EXPECT_GE(r.seconds, 2.0) << "gave up without waiting";
  EXPECT_LE(r.seconds, 8.0) << "waited too long";
  ExpectStdout(r.out, Cat({Start(), {"Input file \"{DIR}/files.bbs\" is locked by another program."}}), dir.path());
  ExpectFiles(dir.path(), files, {Unchanged("files.bbs")});
}

TEST(ListLock, ReleasedWithinTheWaitLetsTheRunGoOn) {
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", kThree)};
  MakeFixtures(dir.path(), files);
  int fd = open((dir / "files.bbs").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    close(fd);
  });
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 15000});
  release.join();
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  EXPECT_GE(r.seconds, 0.9) << "did not wait for the lock";
  ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}), dir.path());
  ExpectFiles(dir.path(), files, {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))});
}

// A second run on the same list waits for the first, then sifts the list
// the first one left, not the old one it had opened: nothing is moved twice.
TEST(ListLock, ARunThatWaitedSiftsTheListTheOtherRunLeft) {
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", kThree), AtAlpha(": > '{DIR}/started'; sleep 1")};
  MakeFixtures(dir.path(), files);
  Result first;
  std::thread run([&] { first = RunFilsift(dir.path(), kActRun); });
  for (int i = 0; i < 500 && !Exists(dir / "started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Result second = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 15000});
  run.join();
  EXPECT_EQ(first.exitCode, 0) << Describe(first);
  EXPECT_EQ(second.exitCode, 250) << Describe(second);
  ExpectStdout(second.out,
               Cat({Start(), kBlank, Totals(2, 0, 2),
                    {"All input file names had descriptions (none were written to the output file)."}, kDone}),
               dir.path());
  ExpectFiles(dir.path(), files,
              {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})), Present("started")});
}

TEST(ListLock, HeldWhileTheBatchRunsAndNotPassedToIt) {
  CaseDir dir;
  std::vector<Fixture> files = {
      File("files.bbs", kThree),
      AtAlpha("{ flock -n '{DIR}/files.bbs' true && echo free || echo locked; "
              "for f in /proc/$$/fd/*; do readlink \"$f\"; done | grep -cE 'files[.]bbs|/TF[0-9]{6}'; } > '{DIR}/state'; true")};
  MakeFixtures(dir.path(), files);
  Result r = RunFilsift(dir.path(), kActRun);
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  EXPECT_EQ(ReadFile(dir / "state"), "locked\n0\n") << "the lock, and no handle on the list or the new list in the batch";
  ExpectStdout(r.out, Cat({Start("{DIR}/act.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}), dir.path());
  ExpectFiles(dir.path(), files,
              {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})), Present("state")});
}

// A rename that the system refuses for a while (EBUSY: the list is a mount
// point here; a network share gives it for a file another machine has
// open) is asked for again as the lock is. A bind mount of the list on
// itself, in a mount namespace of this test's own, makes it real; without
// the right to make one the cases are skipped.
class BindMount {
 public:
  // False when no mount namespace can be had here.
  bool Make(const std::string& path) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    path_ = path;
    return true;
  }
  void Release() {
    if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
    path_.clear();
  }
  ~BindMount() { Release(); }

 private:
  std::string path_;
};

const std::string kOldOutput = Crlf({kOld});

TEST(ListInUse, RefusedForTheWholeRunEndsWith32AndTheReport) {
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", kThree), File("nodesc.txt", kOldOutput)};
  MakeFixtures(dir.path(), files);
  BindMount busy;
  if (!busy.Make(dir / "files.bbs")) GTEST_SKIP() << "no mount namespace here";
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 15000});
  busy.Release();
  EXPECT_EQ(r.exitCode, 32) << Describe(r);
  EXPECT_GE(r.seconds, 2.0) << "gave up without asking again";
  EXPECT_LE(r.seconds, 8.0) << "asked again too long";
  ExpectStdout(r.out,
               Cat({Start(), kBlank, Totals(3, 1, 2), {"Input file \"{DIR}/files.bbs\" is in use by another program."},
                    ReportAfterThePass(),
                    {"Output file:  {DIR}/nodesc.txt",
                     "              never opened or already closed; the entries of this run were taken off again.",
                     "TempOut file: {DIR}/{TEMP}",
                     "              never opened or already closed; deleted, the input list is unchanged.",
                     "Shutdown completed."}}),
               dir.path());
  ExpectFiles(dir.path(), files, {Unchanged("files.bbs"), Unchanged("nodesc.txt")});
}

TEST(ListInUse, RefusedAWhileIsReplacedOnceLetGo) {
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", kThree), File("nodesc.txt", kOldOutput)};
  MakeFixtures(dir.path(), files);
  BindMount busy;
  if (!busy.Make(dir / "files.bbs")) GTEST_SKIP() << "no mount namespace here";
  // Let go a second after the run made its temporary file, a moment before
  // it first asked for the rename (the list is short).
  std::atomic<bool> waited{false};
  std::thread release([&] {
    for (int i = 0; i < 1000 && TempFiles(dir.path()).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    waited = !TempFiles(dir.path()).empty();
    busy.Release();
  });
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 15000});
  release.join();
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  EXPECT_TRUE(waited) << "the run did not wait for the rename";
  ExpectStdout(r.out, Cat({Start(), kBlank, Totals(3, 1, 2), kDone}), dir.path());
  ExpectFiles(dir.path(), files, {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", kOldOutput + Crlf({kBeta}))});
}

// An upload processor that takes no lock appends an entry at a random moment
// of the run, from its start to after its end, again and again on fresh
// copies of a list: the entry is never lost. It is sifted with the rest
// (exit 0), or the list is left as it is with the entry in it (exit 32).
// The one exception is the window no program can close: a write through a
// handle on the list opened before the rename that lands in the old list
// after the run's last look at it (the handle's file has no name left
// right after the write). FILSIFT_APPEND_RUNS sets the number of runs
// (default 40) and prints the outcome counts; FILSIFT_APPEND_FROM and _TO
// the part of a run's time the appends fall in (default 0 to 1.2).
TEST(ConcurrentAppend, NoAppendedEntryIsLost) {
  const char* runsText = getenv("FILSIFT_APPEND_RUNS");
  const int runs = runsText != nullptr ? atoi(runsText) : 40;
  // The appends fall between these fractions of a run's time.
  const char* fromText = getenv("FILSIFT_APPEND_FROM");
  const char* toText = getenv("FILSIFT_APPEND_TO");
  const double from = fromText != nullptr ? atof(fromText) : 0.0;
  const double to = toText != nullptr ? atof(toText) : 1.2;
  Lines lines;
  for (int i = 0; i < 4000; ++i)
    lines.push_back(Row("F" + std::to_string(10000 + i) + ".ZIP", i % 3 == 0 ? kPhrase : "A described file"));
  const std::string list = Crlf(lines);
  struct Outcome {
    bool kept = false;
    bool intoOldList = false;  // written to the list after it was replaced
    double seconds = 0;
  };
  auto runOnce = [&](long appendAfterUs, int n, int& code) {
    std::atomic<bool> intoOldList{false};
    CaseDir dir;
    WriteFile(dir / "files.bbs", list);
    const std::string name = "NEW" + std::to_string(n) + ".ZIP";
    const std::string entry = Row(name, n % 2 == 0 ? kPhrase : "An upload") + "\r\n";
    std::thread appender;
    if (appendAfterUs >= 0) {
      appender = std::thread([&, appendAfterUs] {
        std::this_thread::sleep_for(std::chrono::microseconds(appendAfterUs));
        int fd = open((dir / "files.bbs").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return;
        ssize_t written = write(fd, entry.data(), entry.size());
        (void)written;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_nlink == 0) intoOldList = true;
        close(fd);
      });
    }
    Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}});
    if (appender.joinable()) appender.join();
    code = r.exitCode;
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 32) << Describe(r) << "\n" << r.out;
    EXPECT_TRUE(TempFiles(dir.path()).empty()) << "a temporary file was left";
    Outcome o;
    o.kept = ReadFile(dir / "files.bbs").find(name) != std::string::npos ||
             ReadFile(dir / "nodesc.txt").find(name) != std::string::npos;
    o.intoOldList = intoOldList;
    o.seconds = r.seconds;
    return o;
  };
  int code = 0;
  double full = 0;
  for (int i = 0; i < 3; ++i) full = std::max(full, runOnce(-1, -1, code).seconds);
  unsigned seed = 1993;
  int lost = 0, lostInWindow = 0, sifted = 0, left = 0;
  for (int n = 0; n < runs; ++n) {
    seed = seed * 1103515245u + 12345u;
    long afterUs = static_cast<long>(from * full * 1e6) +
                   static_cast<long>((seed >> 8) % static_cast<unsigned>((to - from) * full * 1e6 + 1));
    Outcome o = runOnce(afterUs, n, code);
    if (!o.kept) ++lost;
    if (!o.kept && o.intoOldList) ++lostInWindow;
    if (code == 0) ++sifted;
    if (code == 32) ++left;
    EXPECT_TRUE(o.kept || o.intoOldList)
        << "the entry appended after " << afterUs << " us is in neither file (exit " << code << ")";
  }
  if (runsText != nullptr)
    printf("%d runs of about %.1f ms with an append: %d lost (%d of them written to the replaced list), "
           "%d ended 0, %d ended 32\n",
           runs, full * 1000, lost, lostInWindow, sifted, left);
}

// Flushing to stable storage: only a refusal that means the flush cannot be
// asked for is passed over; every other failure is a run-time error with
// its number. Every entry is described here, so the new output file stays
// empty and is deleted. The directory (the list's and the output's) is
// flushed for the run's record, for the new output file at the list's end,
// and after the replacement: the third flush is the one after it.
const Case kFlush[] = {
    {.name = "directory_open_fails_with_eio_after_the_replacement",
     .files = {File("files.bbs", Crlf({kAlpha, kGamma}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("diropen:3+:EIO")},
     .out = FailedAfterTheReplacement(162),
     .exit = 162,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Gone("nodesc.txt")}},
    {.name = "directory_flush_fails_with_eio_after_the_replacement",
     .files = {File("files.bbs", Crlf({kAlpha, kGamma}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("dirfsync:3+:EIO")},
     .out = FailedAfterTheReplacement(162),
     .exit = 162,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Gone("nodesc.txt")}},
    {.name = "directory_open_refused_with_eacces_is_passed_over",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("diropen:1+:EACCES")},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "directory_open_refused_with_eperm_is_passed_over",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("diropen:1+:EPERM")},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "directory_that_cannot_be_flushed_at_all_is_passed_over",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = Fault("dirfsync:1+:EINVAL")},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
};
INSTANTIATE_TEST_SUITE_P(Flush, ProgramTest, ::testing::ValuesIn(kFlush), CaseName);

}  // namespace
}  // namespace filsift::test
