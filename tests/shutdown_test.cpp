// The program as a whole, its abnormal ends and their shutdown report, each
// case a real run of the built program in a directory of its own.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

// The case tables name only the fields a case needs and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

// Abnormal ends and their shutdown report.
const Case kShutdown[] = {
    {.name = "no_comspec_new_output",
     .files = {File("files.bbs", kThree), File("move.sh", "exit 0\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}},
     .out = Cat({Start("{DIR}/move.sh"), Created(),
                 {"Aborting - cannot get command interpreter from \"COMSPEC\" environment variable."}, ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; file size = 0 : deleted.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 241,
     .after = {Gone("nodesc.txt")}},
    {.name = "empty_comspec_existing_output",
     .files = {File("files.bbs", kThree), File("move.sh", "exit 0\n"), File("nodesc.txt", Crlf({kOld}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", ""}}},
     .out = Cat({Start("{DIR}/move.sh"),
                 {"Aborting - cannot get command interpreter from \"COMSPEC\" environment variable."}, ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; no records written.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 241},
    {.name = "disk_full_on_temporary_file",
     .files = {File("files.bbs", ManyDescribed())},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 65536},
     .out = Cat({Start(), Created(), kBlank,
                 {"", "FATAL ERROR:  run time error 101; drive {MOUNT} disk write error (disk full).",
                  "              program address = {ADDR}."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; made by this run: deleted again.",
                  "TempOut file: {DIR}/{TEMP}",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); "
                  "deleted, the input list is unchanged\\.",
                  "Shutdown completed."}}),
     .exit = 101,
     .after = {Gone("nodesc.txt")}},
    {.name = "disk_full_on_temporary_file_other_mount",
     .files = {File("files.bbs", ManyDescribed())},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 65536},
     .out = Cat({Start(), Created(), kBlank,
                 {"", "FATAL ERROR:  run time error 101; drive {MOUNT} disk write error (disk full).",
                  "              program address = {ADDR}."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; made by this run: deleted again.",
                  "TempOut file: {DIR}/{TEMP}",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); "
                  "deleted, the input list is unchanged\\.",
                  "Shutdown completed."}}),
     .exit = 101,
     .after = {Gone("nodesc.txt")},
     .base = "/dev/shm"},
    {.name = "disk_full_on_first_output_entry",
     .files = {File("files.bbs", HugeFirstEntry()), File("nodesc.txt", OldOutput())},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 2048},
     .out = Cat({Start(), kBlank,
                 {"", "FATAL ERROR:  run time error 101; drive {MOUNT} disk write error (disk full).",
                  "              program address = {ADDR}."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); the entries of this "
                  "run were taken off again\\.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 101,
     .after = {Unchanged("nodesc.txt")}},
    {.name = "read_error_is_an_unidentified_run_time_error",
     // Reading this file fails at its first byte with EIO (Linux).
     .run = {.args = {"/proc/self/mem", "nodesc.txt"}},
     .out = Cat({Start(),
                 {"", "FATAL ERROR:  unidentified run time error.  If you cannot resolve the problem,",
                  "              please record all the information that follows and contact the",
                  "              author for help.  Error code = 162  Program address = {ADDR}.", "",
                  "Attempting to close all open files and shut down . . .", "Input file:   /proc/self/mem",
                  "              closed without error; file size = 0 : error in deleting.",
                  "Output file:  {DIR}/nodesc.txt",
                  "              never opened or already closed; cannot determine file size.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 162,
     .needs = "/proc/self/mem"},
    {.name = "sigterm_during_slow_batch",
     .files = {File("files.bbs", Crlf({kBeta, kAlpha, kGamma})), File("nodesc.txt", Crlf({kOld})),
               File("slow.sh", "touch '{DIR}/started'\nsleep 20\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=slow.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .signal = SIGTERM,
             .signalWhen = "started",
             .timeoutMs = 15000},
     .out = Cat({Start("{DIR}/slow.sh"), kBlank,
                 {"", "CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; the entries of this run were taken off again.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 255,
     .after = {Is("nodesc.txt", Crlf({kOld})), Present("started")}},
    {.name = "sigterm_after_another_program_wrote_to_the_output",
     // The batch appends to the output as another program would: the run
     // cannot tell its own entries from that text, and leaves the file.
     .files = {File("files.bbs", Crlf({kBeta, kAlpha, kGamma})), File("nodesc.txt", Crlf({kOld})),
               File("other.sh", "printf 'OTHER\\r\\n' >> '{DIR}/nodesc.txt'\ntouch '{DIR}/started'\nsleep 20\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=other.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .signal = SIGTERM,
             .signalWhen = "started",
             .timeoutMs = 15000},
     .out = Cat({Start("{DIR}/other.sh"), kBlank,
                 {"", "CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "              closed without error; another program wrote to it during the run: check for last "
                  "record written.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 255,
     .after = {Is("nodesc.txt", Crlf({kOld, kBeta}) + "OTHER\r\n"), Present("started")}},
    {.name = "sighup_during_slow_batch",
     .files = {File("files.bbs", Crlf({kAlpha, kBeta})), File("slow.sh", "touch '{DIR}/started'\nsleep 20\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=slow.sh"},
             .env = {{"COMSPEC", "/bin/sh"}},
             .signal = SIGHUP,
             .signalWhen = "started",
             .timeoutMs = 15000},
     .out = Cat({Start("{DIR}/slow.sh"), Created(), kBlank,
                 {"", "CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; file size = 0 : deleted.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 255,
     .after = {Gone("nodesc.txt"), Present("started")}},
};
// GoogleTest makes one test of each row and takes its name from CaseName. It accepts only letters,
// digits and underscores there and no name twice in the suite, so a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Shutdown, ProgramTest, ::testing::ValuesIn(kShutdown), CaseName);

// A batch that ignores the break passed on to it is given five seconds to
// end, then killed: the run ends with its report then, not when the batch
// would have.
TEST(ProgramRuns, BatchThatIgnoresTheBreakIsKilledAfterItsGrace) {
  const Case c = {
      .name = "sigterm_during_a_batch_that_ignores_it",
      .files = {File("files.bbs", Crlf({kBeta, kAlpha, kGamma})), File("nodesc.txt", Crlf({kOld})),
                File("deaf.sh", "trap '' TERM\ntouch '{DIR}/started'\nsleep 30\n")},
      .run = {.args = {"files.bbs", "nodesc.txt", "=deaf.sh"},
              .env = {{"COMSPEC", "/bin/sh"}},
              .signal = SIGTERM,
              .signalWhen = "started",
              .timeoutMs = 25000},
      .out = Cat({Start("{DIR}/deaf.sh"), kBlank,
                  {"", "CTRL-BREAK:   DOS Exit Code 255; User abort (unable to make controlled exit)."},
                  ReportStart(),
                  {"Output file:  {DIR}/nodesc.txt", "              closed without error; the entries of this run were taken off again.",
                   "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                   "Shutdown completed."}}),
      .exit = 255,
      .after = {Is("nodesc.txt", Crlf({kOld})), Present("started")}};
  CaseDir dir;
  Result r = RunCase(c, dir);
  ASSERT_TRUE(r.signalSent);
  const double ended = r.seconds - r.signalSeconds;
  EXPECT_GE(ended, 4.9) << Describe(r);
  EXPECT_LT(ended, 15.0) << Describe(r);
}

// A message that cannot be written (standard output to a closed pipe or to a
// full disk) ends the run with its error at once, without hanging: the list
// stays as it was, the empty files the run made are gone, and the notice
// names the error on standard error.
TEST(ProgramRuns, MessageChannelFailureEndsTheRun) {
  // Both cases go through the same checks; they differ in where standard output leads and in the
  // error this brings. The size limit of 100 bytes in full_disk makes the log file play the full
  // disk.
  struct {
    const char* name;
    Launch run;
    // Expected twice over: as the exit status of the process and as the number in the notice on
    // standard error.
    int code;
  } cases[] = {
      {"closed_pipe", {.args = {"files.bbs", "nodesc.txt"}, .stdoutBrokenPipe = true}, 31},
      {"full_disk", {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 100, .stdoutFile = "log.txt"}, 101},
  };
  // The directory is made anew in each round, so neither a log nor a leftover output file of one
  // case can reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaseDir dir;
    // Kept in a variable because ExpectFiles needs the same fixtures after the run, to compare
    // what is there with what was laid down.
    std::vector<Fixture> files = {File("files.bbs", Crlf({kAlpha, kBeta}))};
    MakeFixtures(dir.path(), files);
    Result r = RunFilsift(dir.path(), c.run);
    // Checked apart from the exit code, so that a run which hung on its dead output is reported as
    // hanging and not just as a wrong status.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.code) << Describe(r);
    std::smatch m;
    // regex_match has to cover the whole of standard error, so one more line of output fails the
    // case. It is an ASSERT because the two groups are read next: without a match they are empty
    // and std::stoul would throw. A failure here leaves the test at once, and the cases after it
    // do not run.
    ASSERT_TRUE(std::regex_match(r.err, m, std::regex("Runtime error " + std::to_string(c.code) +
                                                      " at ([0-9A-F]{4}):([0-9A-F]{4})\\.\n")))
        << r.err;
    // The place is an offset in the program, not an address in memory.
    EXPECT_LT(std::stoul(m[1].str() + m[2].str(), nullptr, 16), std::filesystem::file_size(FILSIFT_BINARY))
        << r.err;
    // The run gets as far as making nodesc.txt or fails before it; either way no such file may be
    // left, and the list has to be untouched.
    std::vector<After> after = {Unchanged("files.bbs"), Gone("nodesc.txt")};
    // Only full_disk sends standard output to a file. In closed_pipe stdoutFile is empty, and
    // there is no log to expect or to read.
    if (!c.run.stdoutFile.empty()) after.push_back(Present(c.run.stdoutFile));
    ExpectFiles(dir.path(), files, after);
    // The log is filled exactly up to the limit, so what fitted was written out and only the rest
    // was lost. The 29 characters compared are CR LF (2), the label with its colon (22) and five
    // spaces, which shows that the log holds the messages from their very start.
    if (!c.run.stdoutFile.empty()) {
      std::string log = ReadFile(dir / c.run.stdoutFile);
      EXPECT_EQ(log.size(), 100u);
      EXPECT_EQ(log.substr(0, 29), "\r\nBatch file to execute:     ");
    }
  }
}

// The disk-full header names the mount point of the file being written, not
// that of the list or of the working directory.
TEST(ProgramRuns, DiskFullNamesTheMountOfTheFileBeingWritten) {
  if (MountPointOf("/dev/shm") != "/dev/shm" || MountPointOf("/dev/shm") == MountPointOf("/tmp") ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm as a file system of its own";
  CaseDir dir;                // the list, the temporary file
  CaseDir other("/dev/shm");  // the output file
  std::vector<Fixture> files = {File("files.bbs", HugeFirstEntry())};
  MakeFixtures(dir.path(), files);
  WriteFile(other / "nodesc.txt", OldOutput());
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", other / "nodesc.txt"}, .fsizeLimit = 2048});
  EXPECT_EQ(r.exitCode, 101) << Describe(r);
  std::string out = other / "nodesc.txt";
  ExpectStdout(r.out,
               Cat({Start(), kBlank,
                    {"", "FATAL ERROR:  run time error 101; drive " + MountPointOf(other.path()) +
                             " disk write error (disk full).",
                     "              program address = {ADDR}."},
                    ReportStart(),
                    {"Output file:  " + out,
                     "re:              (closed without error|error in closing \\(DOS error 101\\)); the entries "
                     "of this run were taken off again\\.",
                     "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                     "Shutdown completed."}}),
               dir.path());
  ExpectFiles(dir.path(), files, {});
  EXPECT_EQ(ReadFile(out), OldOutput());
}

// A file written out only at the list's end, where the pass writes both
// files out before it closes them: the disk-full header names the file
// system of the file being written, not of the last entry's file.
TEST(ProgramRuns, DiskFullAtCloseNamesTheClosedFilesMount) {
  if (MountPointOf("/dev/shm") != "/dev/shm" || MountPointOf("/dev/shm") == MountPointOf("/tmp") ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm as a file system of its own";
  CaseDir dir;                // the list, the temporary file
  CaseDir other("/dev/shm");  // the output file
  Lines lines;
  for (int i = 0; i < 30; ++i) lines.push_back(Row("NODESC" + std::to_string(i) + ".ZIP", kPhrase));
  lines.push_back(kAlpha);  // the last entry goes to the temporary file
  std::vector<Fixture> files = {File("files.bbs", Crlf(lines))};
  MakeFixtures(dir.path(), files);
  std::string out = other / "nodesc.txt";
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", out}, .fsizeLimit = 1024});
  EXPECT_EQ(r.exitCode, 101) << Describe(r);
  ExpectStdout(r.out,
               Cat({Start(), Created(out), kBlank,
                    {"", "FATAL ERROR:  run time error 101; drive " + MountPointOf(other.path()) +
                             " disk write error (disk full).",
                     "              program address = {ADDR}.",
                     "", "Attempting to close all open files and shut down . . .",
                     "Input file:   {DIR}/files.bbs", "              closed without error.",
                     "Output file:  " + out,
                     "              closed without error; made by this run: deleted again.",
                     "TempOut file: {DIR}/{TEMP}",
                     "              closed without error; deleted, the input list is unchanged.",
                     "Shutdown completed."}}),
               dir.path());
  ExpectFiles(dir.path(), files, {Unchanged("files.bbs")});
  // The torn entry the full disk left went with the rest.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace filsift::test
