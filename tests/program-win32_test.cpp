// The program as a whole on Windows: each case a real run of filsift.exe in
// a directory of its own, with the Windows attributes, the drive-letter
// names the program prints, and the batch through cmd.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness-win32.h"
#include "test_support-win32.h"

// The case tables name only the fields a case needs and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::wintest {
namespace {

// These lines are shared by many cases, so a change to one of them also changes the expected
// files. kAlpha has a description and stays in the list in both modes.
const std::string kAlpha = Row("ALPHA.ZIP", "Sorts file lists by date");
// The 31 spaces put the "|" in column 32. The mark makes this a continuation line, which goes
// where kAlpha goes and is not counted: kWorked has five lines but a total of 4 entries.
const std::string kAlphaMore = std::string(31, ' ') + "| and by size";
// The entry that the default mode moves to the output file. With "++" it stays in the list, since
// its description area holds text, even if only the phrase.
const std::string kBeta = Row("BETA.ZIP", kPhrase);
// A real description in spite of its wording, so it is expected to stay in the list in both modes.
const std::string kGamma = Row("GAMMA.ARJ", "Description is unknown at this time (beta)");
// Padded to 13 and followed by 18 characters, the line ends in column 31, before the description
// area begins. Without the phrase it counts as described in the default mode and is kept; with
// "++" it is the one entry moved. Totals(4, 1, 3) therefore holds in both modes, with a different
// entry behind the 1.
const std::string kDelta = Pad("DELTA.ZIP", 13) + "    1024  01-02-93";
// Stands for text that is already in the output file. As it carries the phrase, it also serves as
// the second entry to move in the case where none is described.
const std::string kOld = Row("OLD.ZIP", kPhrase);

// The worked example: five lines in PCBoard layout, the last without line end.
const std::string kWorked = Crlf({kAlpha, kAlphaMore, kBeta, kGamma}) + kDelta;
// The same entries in WildCat! layout: continuation lines begin with a space,
// a blank line ends an entry.
const std::string kWildcat = Crlf({kAlpha, " and by size", "", kBeta, "", kGamma, "", kDelta});
// The short list for cases that are about something other than sorting entries: a full pass keeps
// kAlpha and kGamma, moves kBeta and reports 3, 1 and 2.
const std::string kThree = Crlf({kAlpha, kBeta, kGamma});

// A batch that records its first argument, and ends with 3 for FAIL.ZIP.
const std::string kLogBat =
    "@echo off\r\necho [%1]>>\"{DIR}\\ARGS.TXT\"\r\nif \"%1\"==\"FAIL.ZIP\" exit 3\r\n";
const std::string kHostile = "A&ECHO>P.TXT";  // 12 characters: cmd.exe would run "ECHO>P.TXT"
const std::string kHostile2 = "B<NUL&ECHO>Q";  // and "ECHO>Q" (a "|" would make a continuation line)
const std::string kRefused = "%COMSPEC%";
const std::string kBang = "!PATH!&X.ZIP";  // plain text with delayed expansion off, quoted for the "&"

const Case kCases[] = {
    {.name = "worked_example_pcboard",
     .files = {{"FILES.BBS", kWorked}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kAlphaMore, kGamma, kDelta})), Is("NODESC.TXT", Crlf({kBeta}))}},
    {.name = "worked_example_wildcat",
     .files = {{"FILES.BBS", kWildcat}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, " and by size", "", kGamma, "", kDelta})),
               Is("NODESC.TXT", Crlf({kBeta, ""}))}},
    {.name = "worked_example_empty_area_mode",
     .files = {{"FILES.BBS", kWorked}},
     .args = {"files.bbs", "nodesc.txt", "++"},
     .out = Cat({Start("none", "none (description area is empty)"), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kAlphaMore, kBeta, kGamma})), Is("NODESC.TXT", Crlf({kDelta}))}},
    {.name = "full_names_with_drive_and_dots",
     .files = {{"FILES.BBS", kThree}, {"SUB", "", 0, true}},
     .args = {"sub\\..\\Files.Bbs", ".\\sub\\..\\NoDesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kBeta}))}},
    {.name = "existing_output_appended_after_its_end_mark",
     .files = {{"FILES.BBS", kThree}, {"NODESC.TXT", Crlf({kOld}) + "\x1A"}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kOld, kBeta}))}},

    // Text after the list's end mark is kept behind the new list's mark (the
    // new list is opened again for it, its lock still held).
    {.name = "text_after_the_end_mark_is_kept",
     .files = {{"FILES.BBS", kThree + "\x1A" + Crlf({"SECOND LIST", kOld})}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma}) + "\x1A" + Crlf({"SECOND LIST", kOld})),
               Is("NODESC.TXT", Crlf({kBeta}))}},
    {.name = "notice_then_uploads_are_sifted",
     .files = {{"FILES.BBS", Crlf({kNotice, kAlpha, kBeta})}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha})), Is("NODESC.TXT", Crlf({kBeta}))}},

    // The probes and their DOS codes.
    {.name = "missing_input",
     .files = {},
     .args = {"files.bbs", "nodesc.txt"},
     .out = {"", "Input file \"{DIR}\\FILES.BBS\" not found."},
     .exit = 2},
    {.name = "input_in_missing_directory",
     .args = {"nodir\\files.bbs", "nodesc.txt"},
     .out = {"", "Invalid path for input file \"{DIR}\\NODIR\\FILES.BBS\"."},
     .exit = 3},
    {.name = "input_is_a_directory",
     .files = {{"FILES.BBS", "", 0, true}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = {"", "Access denied for input file \"{DIR}\\FILES.BBS\"."},
     .exit = 5},
    // A device is no file list, whatever its open would say (CON without a
    // console failed with 6, a port that is not there with 2).
    {.name = "devices_are_refused_with_5_con",
     .args = {"con", "nodesc.txt"},
     .out = {"", "Access denied for input file \"{DIR}\\CON\"."},
     .exit = 5},
    {.name = "devices_are_refused_with_5_nul",
     .args = {"nul", "nodesc.txt"},
     .out = {"", "Access denied for input file \"{DIR}\\NUL\"."},
     .exit = 5},
    {.name = "devices_are_refused_with_5_com9",
     .args = {"com9", "nodesc.txt"},
     .out = {"", "Access denied for input file \"{DIR}\\COM9\"."},
     .exit = 5},
    {.name = "devices_are_refused_with_5_output_con",
     .files = {{"FILES.BBS", kThree}},
     .args = {"files.bbs", "con"},
     .out = Cat({Start(), {"Access denied for output file \"{DIR}\\CON\"."}, ReportStart(),
                 {"Output file:  {DIR}\\CON", "              never opened or already closed; cannot determine file size.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 5,
     .after = {Unchanged("FILES.BBS")}},
    {.name = "read_only_input",
     .files = {{"FILES.BBS", kThree, FILE_ATTRIBUTE_READONLY}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = {"", "Access denied; input file \"{DIR}\\FILES.BBS\" is ReadOnly."},
     .exit = 5,
     .after = {Unchanged("FILES.BBS")}},
    {.name = "hidden_input_is_used_after_the_warning",
     .files = {{"FILES.BBS", kThree, FILE_ATTRIBUTE_HIDDEN}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({{"", "Input file \"{DIR}\\FILES.BBS\" is hidden."}, Settings(), Created(), kBlank, Totals(3, 1, 2),
                 kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kBeta}))}},
    {.name = "hidden_system_input",
     .files = {{"FILES.BBS", kThree, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = {"", "Input file \"{DIR}\\FILES.BBS\" is hidden.", "Access denied for input file \"{DIR}\\FILES.BBS\"."},
     .exit = 5,
     .after = {Unchanged("FILES.BBS")}},
    {.name = "read_only_output",
     .files = {{"FILES.BBS", kThree}, {"NODESC.TXT", Crlf({kOld}), FILE_ATTRIBUTE_READONLY}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), {"Access denied; output file \"{DIR}\\NODESC.TXT\" is ReadOnly."}, ReportStart(),
                 {"Output file:  {DIR}\\NODESC.TXT", "              never opened or already closed; no records written.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 5,
     .after = {Unchanged("FILES.BBS"), Unchanged("NODESC.TXT")}},
    {.name = "hidden_output_is_appended_to",
     .files = {{"FILES.BBS", kThree}, {"NODESC.TXT", Crlf({kOld}), FILE_ATTRIBUTE_HIDDEN}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), {"Output file \"{DIR}\\NODESC.TXT\" is hidden."}, kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kOld, kBeta}))}},
    {.name = "same_file_in_another_letter_case",
     .files = {{"FILES.BBS", kThree}},
     .args = {"files.bbs", ".\\FILES.bbs"},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}\\FILES.BBS"}),
     .exit = 247,
     .after = {Unchanged("FILES.BBS")}},
    {.name = "missing_batch_file",
     .files = {{"FILES.BBS", kThree}},
     .args = {"files.bbs", "nodesc.txt", "=move"},
     .out = {"", "Batch file \"{DIR}\\MOVE.BAT\" not found."},
     .exit = 246},

    // Ends of the pass.
    {.name = "empty_input",
     .files = {{"FILES.BBS", ""}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), {"Input file \"{DIR}\\FILES.BBS\" is empty.", "FILSIFT has nothing to do!"}}),
     .exit = 249,
     .after = {Unchanged("FILES.BBS")}},
    {.name = "all_described_new_output_deleted",
     .files = {{"FILES.BBS", Crlf({kAlpha, kGamma})}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 0, 2),
                 {"All input file names had descriptions (none were written to the output file).",
                  "Output file \"{DIR}\\NODESC.TXT\" size = 0 : deleted.", "FILSIFT is done!"}}),
     .exit = 251,
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Gone("NODESC.TXT")}},
    {.name = "none_described_notice_replaces_the_list",
     .files = {{"FILES.BBS", Crlf({kBeta, kOld})}},
     .args = {"files.bbs", "nodesc.txt"},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 2, 0), {kNotice, "FILSIFT is done!"}}),
     .exit = 252,
     .after = {Is("FILES.BBS", Crlf({kNotice})), Is("NODESC.TXT", Crlf({kBeta, kOld}))}},

    // The batch through cmd.exe.
    {.name = "batch_runs_on_every_described_entry",
     .files = {{"FILES.BBS", Crlf({kAlpha, kBeta, Row("FAIL.ZIP", "ends with 3")})}, {"LOG.BAT", kLogBat}},
     .args = {"files.bbs", "nodesc.txt", "=log.bat"},
     .env = {{"COMSPEC", "{CMD}"}},
     .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank,
                 {"", "ERROR:  return code from batch file was abnormal.  Abort program? (Y/N) ", "",
                  "Time for answer has expired - continuing program in case it is unattended.",
                  "If you still need to halt program, enter ^C.", ""},
                 Totals(3, 1, 2), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, Row("FAIL.ZIP", "ends with 3")})), Is("NODESC.TXT", Crlf({kBeta})),
               Is("ARGS.TXT", Crlf({"[ALPHA.ZIP]", "[FAIL.ZIP]"}))}},
    {.name = "batch_with_hostile_names_runs_nothing_else",
     .files = {{"FILES.BBS", Crlf({Row(kHostile, "hostile"), Row(kHostile2, "hostile too"), Row(kBang, "bang"), kBeta})},
               {"LOG.BAT", kLogBat}},
     .args = {"files.bbs", "nodesc.txt", "=log.bat"},
     .env = {{"COMSPEC", "{CMD}"}},
     .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("FILES.BBS", Crlf({Row(kHostile, "hostile"), Row(kHostile2, "hostile too"), Row(kBang, "bang")})),
               Is("NODESC.TXT", Crlf({kBeta})),
               Is("ARGS.TXT", Crlf({"[\"" + kHostile + "\"]", "[\"" + kHostile2 + "\"]", "[\"" + kBang + "\"]"})),
               Gone("P.TXT"), Gone("Q")}},
    // The tail cmd.exe gets, as a stand-in for it records it: no AutoRun
    // commands (/D), no delayed expansion (/V:OFF), the quotes after /C
    // taken as they stand (/S), the batch file's path quoted.
    {.name = "batch_tail_as_the_interpreter_gets_it",
     .files = {{"FILES.BBS", Crlf({kAlpha, Row(kBang, "bang"), kBeta})}, {"LOG.BAT", kLogBat}},
     .args = {"files.bbs", "nodesc.txt", "=log.bat"},
     .env = {{"COMSPEC", FILSIFT_RECORD_COMMAND_LINE}, {"FILSIFT_RECORD_TO", "{DIR}\\TAIL.TXT"}},
     .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("FILES.BBS", Crlf({kAlpha, Row(kBang, "bang")})), Is("NODESC.TXT", Crlf({kBeta})),
               Is("TAIL.TXT", Crlf({"\"" FILSIFT_RECORD_COMMAND_LINE "\" /D /V:OFF /S /C \"\"{DIR}\\LOG.BAT\" ALPHA.ZIP\"",
                                    "\"" FILSIFT_RECORD_COMMAND_LINE "\" /D /V:OFF /S /C \"\"{DIR}\\LOG.BAT\" \"" + kBang +
                                        "\"\""}))}},
    {.name = "batch_refused_for_a_name_no_quoting_makes_harmless",
     .files = {{"FILES.BBS", Crlf({Row(kRefused, "expands"), kAlpha, kBeta})}, {"LOG.BAT", kLogBat}},
     .args = {"files.bbs", "nodesc.txt", "=log.bat"},
     .env = {{"COMSPEC", "{CMD}"}},
     .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"" + kRefused + "\".",
                  "        The file name holds characters that the command interpreter would act on."},
                 Totals(3, 1, 2), kDone}),
     .exit = 253,
     .after = {Is("FILES.BBS", Crlf({Row(kRefused, "expands"), kAlpha})), Is("NODESC.TXT", Crlf({kBeta})),
               Is("ARGS.TXT", Crlf({"[ALPHA.ZIP]"}))}},
    {.name = "no_comspec",
     .files = {{"FILES.BBS", kThree}, {"LOG.BAT", kLogBat}},
     .args = {"files.bbs", "nodesc.txt", "=log.bat"},
     .removeEnv = {"COMSPEC"},
     .out = Cat({Start("{DIR}\\LOG.BAT"), Created(),
                 {"Aborting - cannot get command interpreter from \"COMSPEC\" environment variable."}, ReportStart(),
                 {"Output file:  {DIR}\\NODESC.TXT", "              closed without error; file size = 0 : deleted.",
                  "TempOut file: {DIR}\\{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 241,
     .after = {Unchanged("FILES.BBS"), Gone("NODESC.TXT")}},
    {.name = "comspec_naming_a_missing_program",
     .files = {{"FILES.BBS", kThree}, {"LOG.BAT", kLogBat}},
     .args = {"files.bbs", "nodesc.txt", "=log.bat"},
     .env = {{"COMSPEC", "{DIR}\\NOCMD.EXE"}},
     .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"ALPHA.ZIP\".",
                  "ERROR:  batch file not excuted on file name \"GAMMA.ARJ\"."},
                 Totals(3, 1, 2), kDone}),
     .exit = 253,
     .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kBeta}))}},

    // Without a console nobody can type: the full help goes on to the
    // exit-code page at once.
    {.name = "full_help_without_a_console",
     .out = Cat({{""}, kHelpBody, {""}, kExitCodePage, kHelpEnd}),
     .exit = 248},
};

// Adds nothing to its base class; it gives the tests of the table their suite name.
class Program : public ::testing::TestWithParam<Case> {};

// One body serves the whole table, so a new case is a new row and needs no code here.
TEST_P(Program, Case) { RunCase(GetParam()); }

// The case name becomes the last part of the test name, so it has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, Program, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

// The sample batch file as shipped: it moves each described file from
// UPLOAD to FILES, a name with cmd.exe's characters too, and takes a name
// that would lead out of UPLOAD, a hostile one, or one with the wildcards
// that move would expand (A*.ZIP moved A1.ZIP and A2.ZIP, *.* everything),
// as no file to move.
TEST(ProgramExample, MoveBatMovesEveryDescribedFile) {
  std::string moveBat = test_support::ReadBytes(FILSIFT_EXAMPLES "\\move.bat");
  ASSERT_FALSE(moveBat.empty()) << FILSIFT_EXAMPLES "\\move.bat";
  const std::string amp = "A&B(1)^.ZIP";  // a valid Windows name, full of cmd.exe's characters
  const Lines list = {kAlpha, Row(amp, "amp"), kBeta, Row("GAMMA.ARJ", "not uploaded"), Row(kHostile, "hostile"),
                      Row("..", "dots"), Row("A*.ZIP", "wild"), Row("A?.ZIP", "wild"), Row("*.*", "all")};
  const Lines kept = {kAlpha, Row(amp, "amp"), Row("GAMMA.ARJ", "not uploaded"), Row(kHostile, "hostile"),
                      Row("..", "dots"), Row("A*.ZIP", "wild"), Row("A?.ZIP", "wild"), Row("*.*", "all")};
  Case c{.name = "move_bat",
         .files = {{"FILES.BBS", Crlf(list)},
                   {"MOVE.BAT", moveBat},
                   {"UPLOAD", "", 0, true},
                   {"UPLOAD\\ALPHA.ZIP", "alpha"},
                   {"UPLOAD\\" + amp, "amp"},
                   {"UPLOAD\\BETA.ZIP", "beta"},
                   {"UPLOAD\\A1.ZIP", "a1"},
                   {"UPLOAD\\A2.ZIP", "a2"}},
         .args = {"files.bbs", "nodesc.txt", "=move.bat"},
         .env = {{"COMSPEC", "{CMD}"}},
         .removeEnv = {"UPLOAD", "FILES"},
         .out = Cat({Start("{DIR}\\MOVE.BAT"), Created(), kBlank,
                     {"move.bat: ALPHA.ZIP moved to FILES\\", "move.bat: \"" + amp + "\" moved to FILES\\",
                      "move.bat: no UPLOAD\\GAMMA.ARJ; nothing moved",
                      "move.bat: no UPLOAD\\\"" + kHostile + "\"; nothing moved",
                      "move.bat: \"..\" is no plain file name; nothing moved",
                      "move.bat: \"A*.ZIP\" is no plain file name; nothing moved",
                      "move.bat: \"A?.ZIP\" is no plain file name; nothing moved",
                      "move.bat: \"*.*\" is no plain file name; nothing moved"},
                     Totals(9, 1, 8), kDone}),
         .after = {Is("FILES.BBS", Crlf(kept)), Is("NODESC.TXT", Crlf({kBeta})),
                   {"FILES", "", After::Kind::Present}, Is("FILES\\ALPHA.ZIP", "alpha"), Is("FILES\\" + amp, "amp"),
                   Gone("UPLOAD\\ALPHA.ZIP"), Gone("UPLOAD\\" + amp), Is("UPLOAD\\BETA.ZIP", "beta"),
                   Is("UPLOAD\\A1.ZIP", "a1"), Is("UPLOAD\\A2.ZIP", "a2"),
                   Gone("P.TXT")}};
  RunCase(c);
}

// The batch file's path comes from the current directory: from one whose
// name holds a space or cmd.exe's operators the batch runs with the whole
// name and nothing else runs (the case directory is the current one, and
// holds nothing unexpected afterwards); a path that no quotes make plain
// text (a "%") is refused before anything is created, with 246.
class ProgramBatchPath : public test_support::TempDirTest {
 protected:
  std::string Parent(const std::string& name) {
    std::string base = Path(name);
    EXPECT_TRUE(::CreateDirectoryA(base.c_str(), nullptr)) << base;
    return base;
  }
};

TEST_F(ProgramBatchPath, RunsFromADirectoryWithSpacesOrOperators) {
  for (const char* parent : {"MY BBS", "X&MD INJ"}) {
    Case c{.name = parent,
           .files = {{"FILES.BBS", kThree}, {"LOG.BAT", kLogBat}},
           .args = {"files.bbs", "nodesc.txt", "=log.bat"},
           .env = {{"COMSPEC", "{CMD}"}},
           .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank, Totals(3, 1, 2), kDone}),
           .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kBeta})),
                     Is("ARGS.TXT", Crlf({"[ALPHA.ZIP]", "[GAMMA.ARJ]"}))},
           .dir = Parent(parent)};
    RunCase(c);
  }
  EXPECT_FALSE(test_support::Exists(Path("INJ")));
}

TEST_F(ProgramBatchPath, APercentInThePathIsRefusedWith246) {
  Case c{.name = "percent",
         .files = {{"FILES.BBS", kThree}, {"LOG.BAT", kLogBat}},
         .args = {"files.bbs", "nodesc.txt", "=log.bat"},
         .env = {{"COMSPEC", "{CMD}"}},
         .out = {"", "Batch file \"{DIR}\\LOG.BAT\" has a path that the command interpreter would act on."},
         .exit = 246,
         .after = {Unchanged("FILES.BBS")},
         .dir = Parent("100%CD%")};
  RunCase(c);
}

// Names of any length, as the Linux build takes them: a list and an output
// file of 300 characters and more (in a directory path of that length),
// named relative to the current directory and with the \\?\ prefix.
TEST(ProgramNames, AListAndAnOutputOf300CharactersWork) {
  std::string deep;
  std::vector<Fixture> dirs;
  for (char c : {'A', 'B', 'C', 'D', 'E'}) {
    deep += (deep.empty() ? "" : "\\") + std::string(60, c);
    dirs.push_back({deep, "", 0, true});
  }
  const std::string list = "{DIR}\\" + deep + "\\FILES.BBS", out = "{DIR}\\" + deep + "\\NODESC.TXT";
  for (const std::string& prefix : {std::string(), std::string("\\\\?\\{DIR}\\")}) {
    SCOPED_TRACE(prefix.empty() ? "relative" : "with \\\\?\\");
    std::vector<Fixture> files = dirs;
    files.push_back({deep + "\\FILES.BBS", kThree});
    std::string shownList = prefix.empty() ? list : "\\\\?\\" + list;
    Case c{.name = "long_names",
           .files = files,
           .args = {prefix + deep + "\\files.bbs", deep + "\\nodesc.txt"},
           .out = Cat({{""}, Settings(), Created(out), kBlank, Totals(3, 1, 2, shownList, out), kDone}),
           .after = {Is(deep + "\\FILES.BBS", Crlf({kAlpha, kGamma})), Is(deep + "\\NODESC.TXT", Crlf({kBeta}))}};
    ASSERT_GT(c.args[0].size() + 20, 300u);
    RunCase(c);
  }
}

// One rule for the program's bytes: the list's text, the command line and
// the names are in the OEM code page. A name with a byte above 127 (an
// e-acute in the OEM code pages 437 and 850) is the same character on the
// command line, in the file's name, in the messages and for the batch,
// whose interpreter gets the character itself (recorded here as UTF-8).
TEST(ProgramNames, AByteAbove127IsOneCharacterEverywhere) {
  const std::string e = "\x82";
  std::wstring wide = test_support::Wide(e);
  ASSERT_EQ(wide.size(), 1u);
  char utf8[8] = {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), 1, utf8, sizeof utf8, nullptr, nullptr);
  ASSERT_GT(n, 1);
  const std::string cafe = "CAF" + e + ".ZIP", listName = "LIST" + e + ".BBS";
  Case c{.name = "byte_above_127",
         .files = {{listName, Crlf({Row(cafe, "described"), kBeta})}, {"LOG.BAT", kLogBat}},
         .args = {"list" + e + ".bbs", "nodesc.txt", "=log.bat"},
         .env = {{"COMSPEC", FILSIFT_RECORD_COMMAND_LINE}, {"FILSIFT_RECORD_TO", "{DIR}\\TAIL.TXT"}},
         .out = Cat({Start("{DIR}\\LOG.BAT"), Created(), kBlank, Totals(2, 1, 1, "{DIR}\\" + listName), kDone}),
         .after = {Is(listName, Crlf({Row(cafe, "described")})), Is("NODESC.TXT", Crlf({kBeta})),
                   Is("TAIL.TXT", Crlf({"\"" FILSIFT_RECORD_COMMAND_LINE "\" /D /V:OFF /S /C \"\"{DIR}\\LOG.BAT\" CAF" +
                                        std::string(utf8, static_cast<size_t>(n)) + ".ZIP\""}))}};
  RunCase(c);
}

// Lists larger than the output buffers (1 MiB each): the full blocks are
// written by the helper thread while the pass goes on, and every byte
// arrives, in its order, in both files.
TEST(ProgramLarge, AListLargerThanTheBuffersArrivesWhole) {
  Lines list, kept, moved;
  for (int i = 0; i < 120000; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    std::string row = i % 3 == 0 ? Row(name, kPhrase) : Row(name, "described " + std::to_string(i * 7));
    list.push_back(row);
    (i % 3 == 0 ? moved : kept).push_back(row);
  }
  Case c{.name = "large",
         .files = {{"FILES.BBS", Crlf(list)}},
         .args = {"files.bbs", "nodesc.txt"},
         .out = Cat({Start(), Created(), kBlank, Totals(120000, 40000, 80000), kDone}),
         .after = {Is("FILES.BBS", Crlf(kept)), Is("NODESC.TXT", Crlf(moved))}};
  ASSERT_GT(c.after[1].bytes.size(), 2u << 20);
  RunCase(c);
}

// Software that locks the whole list (as DOS software locks a file's
// region) keeps the run out: it waits a few seconds for the lock, then ends
// with 32 and leaves everything as it was.
TEST(ProgramLock, AListLockedByAnotherProgramIs32) {
  // Shared by the two hooks below, which hold it by reference. The invalid value at the start
  // tells afterRun that there is nothing to close when beforeRun got no handle.
  HANDLE locker = INVALID_HANDLE_VALUE;
  // Start() is expected but not Created(): the program meets the lock before it makes the output
  // file, so a locked list leaves no new file behind. beforeRun opens an existing FILES.BBS and
  // thus relies on the fixtures being in place.
  Case c{.name = "list_locked",
         .files = {{"FILES.BBS", kThree}},
         .args = {"files.bbs", "nodesc.txt"},
         .out = Cat({Start(), {"Input file \"{DIR}\\FILES.BBS\" is locked by another program."}}),
         .exit = 32,
         .after = {Unchanged("FILES.BBS")},
         .beforeRun = [&locker](const std::string& dir) {
           // All three share modes are granted, so that the program's own open can succeed and
           // only the lock stands in its way. With fewer of them the open itself could fail, and
           // the wait for the lock would go untested. Read access is enough for LockFileEx.
           locker = ::CreateFileA((dir + "\\FILES.BBS").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
           // ASSERT returns from the lambda, not from the test; without a handle no lock is tried.
           ASSERT_NE(locker, INVALID_HANDLE_VALUE);
           // The zeroed structure starts the range at offset 0, and MAXDWORD in both halves of the
           // length carries it past the end of the file, so the whole list is covered whatever its
           // size.
           OVERLAPPED whole{};
           ASSERT_TRUE(::LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
         },
         .afterRun = [&locker] {
           // Closing the handle gives up the lock. While it is held, the list cannot be read
           // through another handle to see that it is unchanged.
           if (locker != INVALID_HANDLE_VALUE) ::CloseHandle(locker);
         }};
  // The clock covers all of RunCase and not just the program's wait, so the upper limit below
  // leaves room for the work around it.
  ULONGLONG started = ::GetTickCount64();
  RunCase(c);
  // Whole seconds, rounded down: 1999 ms counts as 1 and misses the lower limit, while 8999 ms
  // counts as 8 and still meets the upper one.
  ULONGLONG seconds = (::GetTickCount64() - started) / 1000;
  EXPECT_GE(seconds, 2u) << "gave up without waiting";
  EXPECT_LE(seconds, 8u) << "waited too long";
}

// Another program that has the list open, shared for reading and writing
// but not for deletion (an indexer, a virus scanner), keeps Windows from
// replacing it. The holder is a process of its own (tests/support/
// list_holder-win32.cpp); it sets an event once it has the list open.
class ListHolder {
 public:
  // Holds the list until the holder is ended, or, with `letGoAfterMs`,
  // until that long after the run's temporary file shows in `dir`.
  void Start(const std::string& dir, int letGoAfterMs = -1) {
    std::string event = "filsift-holder-" + std::to_string(::GetCurrentProcessId()) + "-" +
                        std::to_string(::GetTickCount64());
    HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ASSERT_NE(ready, nullptr);
    std::string line = "\"" FILSIFT_LIST_HOLDER "\" \"" + dir + "\\FILES.BBS\" " + event;
    if (letGoAfterMs >= 0) line += " " + std::to_string(letGoAfterMs) + " \"" + dir + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                          &pi)) {
      ::CloseHandle(ready);
      FAIL() << "cannot start " << line << ": error " << ::GetLastError();
    }
    ::CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    // The holder's end before the event: it could not open the list.
    HANDLE either[] = {ready, process_};
    EXPECT_EQ(::WaitForMultipleObjects(2, either, FALSE, 30000), WAIT_OBJECT_0) << "the holder has no hold";
    ::CloseHandle(ready);
  }
  // Ends a holder that holds until it is ended; waits for one that lets go
  // by itself. The exit code of the holder.
  DWORD Stop(bool end) {
    DWORD code = 999;
    if (process_ == nullptr) return code;
    if (end) ::TerminateProcess(process_, 0);
    if (::WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 998);
    ::WaitForSingleObject(process_, INFINITE);
    ::GetExitCodeProcess(process_, &code);
    ::CloseHandle(process_);
    process_ = nullptr;
    return code;
  }
  ~ListHolder() { Stop(true); }

 private:
  HANDLE process_ = nullptr;
};

// Held for the whole run: the rename is asked for again for a few seconds,
// as the lock is, then the run ends with 32 and its report, and the list
// stands as it was; the temporary file is gone.
TEST(ProgramInUse, AListHeldOpenByAnotherProgramIs32) {
  ListHolder holder;
  Case c{.name = "list_in_use",
         .files = {{"FILES.BBS", kThree}, {"NODESC.TXT", Crlf({kOld})}},
         .args = {"files.bbs", "nodesc.txt"},
         .out = Cat({Start(), kBlank, Totals(3, 1, 2), {"Input file \"{DIR}\\FILES.BBS\" is in use by another program."},
                     {"", "Attempting to close all open files and shut down . . .", "Input file:   {DIR}\\FILES.BBS",
                      "              never opened or already closed.", "Output file:  {DIR}\\NODESC.TXT",
                      "              never opened or already closed; the entries of this run were taken off again.",
                      "TempOut file: {DIR}\\{TEMP}",
                      "              never opened or already closed; deleted, the input list is unchanged.",
                      "Shutdown completed."}}),
         .exit = 32,
         .after = {Unchanged("FILES.BBS"), Unchanged("NODESC.TXT")},
         .beforeRun = [&holder](const std::string& dir) { holder.Start(dir); },
         .afterRun = [&holder] { holder.Stop(true); }};
  ULONGLONG started = ::GetTickCount64();
  RunCase(c);
  ULONGLONG seconds = (::GetTickCount64() - started) / 1000;
  EXPECT_GE(seconds, 2u) << "gave up without asking again";
  EXPECT_LE(seconds, 8u) << "asked again too long";
}

// A holder that lets go a second after the run made its temporary file,
// while the run still waits to replace the list (the holder's exit code
// says so), within the time the rename is asked for: the list is replaced.
TEST(ProgramInUse, AListLetGoWithinTheRetriesIsReplaced) {
  ListHolder holder;
  DWORD holderEnd = 999;
  Case c{.name = "list_let_go",
         .files = {{"FILES.BBS", kThree}, {"NODESC.TXT", Crlf({kOld})}},
         .args = {"files.bbs", "nodesc.txt"},
         .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
         .after = {Is("FILES.BBS", Crlf({kAlpha, kGamma})), Is("NODESC.TXT", Crlf({kOld, kBeta}))},
         .beforeRun = [&holder](const std::string& dir) { holder.Start(dir, 1000); },
         .afterRun = [&holder, &holderEnd] { holderEnd = holder.Stop(false); }};
  RunCase(c);
  EXPECT_EQ(holderEnd, 0u) << "the run did not wait for the holder (2: no temporary file, 3: gone before)";
}

// The small disks that the test run provides (FILSIFT_SMALL_DISKS names
// the directory that holds them), as the program spells their names;
// empty without them.
std::string SmallDisk(const std::string& name) {
  char buf[MAX_PATH + 1];
  DWORD n = ::GetEnvironmentVariableA("FILSIFT_SMALL_DISKS", buf, sizeof buf);
  if (n == 0 || n > MAX_PATH) return "";
  char full[MAX_PATH + 1];
  n = ::GetFullPathNameA((std::string(buf, n) + "\\" + name).c_str(), sizeof full, full, nullptr);
  return n == 0 || n > MAX_PATH ? "" : test_support::Upper(std::string(full, n));
}

// A list on a read-only file system: refused at the probe with the
// ReadOnly line, as on POSIX, before anything is created (the output file
// was created before, and the run failed on the temporary file).
TEST(ProgramReadOnlyDisk, AListThereIsReadOnly) {
  std::string disk = SmallDisk("read-only-disk");
  if (disk.empty() || !test_support::Exists(disk + "\\FILES.BBS")) GTEST_SKIP() << "no read-only disk";
  Case c{.name = "read_only_disk",
         .args = {disk + "\\FILES.BBS", "nodesc.txt"},
         .out = {"", "Access denied; input file \"" + disk + "\\FILES.BBS\" is ReadOnly."},
         .exit = 5};
  RunCase(c);
}

// A full disk: a small file system that the test run provides (skipped
// without it).
TEST(ProgramDiskFull, WriteToAFullDiskIs101WithTheDrive) {
  std::string disk = SmallDisk("small-disk");
  if (disk.empty()) GTEST_SKIP() << "no small disk (FILSIFT_SMALL_DISKS)";
  ULARGE_INTEGER freeBytes{}, total{};
  if (!::GetDiskFreeSpaceExA(disk.c_str(), &freeBytes, &total, nullptr) || total.QuadPart > 1024 * 1024)
    GTEST_SKIP() << disk << " is no small disk";
  // About 60% of the disk: the list fits, the list and its two halves do not.
  Lines rows;
  for (uint64_t size = 0; size < total.QuadPart * 3 / 5; size += 60)
    rows.push_back(Row("F" + std::to_string(rows.size()) + ".ZIP", rows.size() % 2 ? kPhrase : "described"));
  Case c{.name = "disk_full",
         .files = {{"FILES.BBS", Crlf(rows)}},
         .args = {"files.bbs", "nodesc.txt"},
         .out = Cat({Start(), Created(), kBlank,
                     {"", "re:FATAL ERROR:  run time error 101; drive [A-Z] disk write error \\(disk full\\)\\.",
                      "              program address = {ADDR}."},
                     {"", "Attempting to close all open files and shut down . . .", "Input file:   {DIR}\\FILES.BBS",
                      "re:              (closed without error|never opened or already closed)\\.",
                      "Output file:  {DIR}\\NODESC.TXT",
                      "re:              (closed without error|never opened or already closed|error in closing \\(DOS error 101\\)); "
                      "(made by this run: deleted again|no records written)\\.",
                      "re:TempOut file: {DIR}\\\\{TEMP}",
                      "re:              .*",
                      "Shutdown completed."}}),
         .exit = 101,
         .after = {{"FILES.BBS", "", After::Kind::Present}, {"NODESC.TXT", "", After::Kind::Absent}},
         .dir = disk,
         .tempsMayStay = true};
  RunCase(c);
}

}  // namespace
}  // namespace filsift::wintest
