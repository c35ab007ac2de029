// The program as a whole: command line, help, file probes, the check pass and
// its exit codes, the batch runner and the shutdown report, each case a real
// run of the built program in a directory of its own.
#include <signal.h>
#include <unistd.h>

#include <random>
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

// The phrase is 36 characters long and ends with a full stop. Rows, case tables and default
// arguments below are built from it. Constants of one source file are constructed in the order of
// their definition, so it has to stay above them: a table placed before it would read a string
// that is not constructed yet.
const std::string kPhrase = "Description is unknown at this time.";
// The pass puts this line into a list that has lost all its entries and prints it on screen as
// well. A list whose first line equals it exactly stops the next run with code 252. With one space
// added, the same line counts as an ordinary described entry, so the text has to match to the
// character.
const std::string kNotice = "There were no file names with descriptions in the input file.";

// A head line in the usual layout: name in columns 1 to 13, size and date,
// the description from column 34.
std::string Row(const std::string& name, const std::string& desc) {
  // The name field of 13, the 8 characters of the size and the 12 of the date with its spaces add
  // up to 33, so the description begins in column 34, the default start column. "ALPHA.ZIP" thus
  // gets four spaces of padding before the size. A change to any of these widths would move the
  // phrase out of the column where the program looks for it.
  return Pad(name, 13) + "    1024" + "  01-02-93  " + desc;
}

// The settings display and its closing empty line.
Lines Settings(const std::string& batch = "none", const std::string& phrase = kPhrase,
               const std::string& column = "34") {
  // The second argument is display text and not necessarily a phrase: in empty-area mode the cases
  // pass "none (description area is empty)" here. The column is a string because it is printed as
  // a plain number even when it was entered in another form, so "$28" shows as "40". Cases with a
  // hidden input or batch file use this function directly, since their extra line stands between
  // the first empty line and the display.
  return {"Batch file to execute:     " + batch, "\"No description\" phrase:   " + phrase,
          "Description start column:  " + column, ""};
}

// The empty line of the command line, then the settings display.
Lines Start(const std::string& batch = "none", const std::string& phrase = kPhrase,
            const std::string& column = "34") {
  // This fits the runs whose input and batch probes print nothing. Such a run has already passed
  // the command line, batch and input checks, because an error found there ends it before the
  // settings are shown. Output file errors come later and therefore follow these lines.
  return Cat({{""}, Settings(batch, phrase, column)});
}

// The output probe's not-found line and the creation line.
Lines Created(const std::string& out = "{DIR}/nodesc.txt") {
  // Both lines appear together, and just when the output file did not exist. Cases that append to
  // an existing file go straight from the settings to the blank line, so their expected text
  // leaves this part out. The path is a parameter because some cases write to another directory or
  // under another name.
  return {"Output file \"" + out + "\" not found.", "Output file \"" + out + "\" created."};
}

// The empty line of the blank-line rule after the loop, the paths and totals.
Lines Totals(int entries, int noDesc, int desc, const std::string& in = "{DIR}/files.bbs",
             const std::string& out = "{DIR}/nodesc.txt") {
  // The first count is the sum of the other two in each case here, since an entry goes either to
  // the output file or back to the list. Counts are right-aligned in five columns, so 4 is
  // expected as four spaces and the digit. A file name "processed" means an entry, not a line: the
  // five lines of kWorked count as 4.
  return {"",
          "Input file:   " + in,
          "Output file:  " + out,
          "Total input file names processed:      " + PadLeft(std::to_string(entries), 5),
          "Total without descriptions to output:  " + PadLeft(std::to_string(noDesc), 5),
          "Total descriptions retained in input:  " + PadLeft(std::to_string(desc), 5),
          ""};
}

// A run that stops before the loop, for example on an empty list or a refused output file, does
// not print this line, so its expected text goes without it. When a fatal error strikes inside the
// loop, the line is there and the error header follows it with an empty line of its own.
const Lines kBlank = {""};  // the blank-line rule before the loop
// This line closes a pass that went through to its end, with code 0 as well as with 250, 251, 252
// and 253. It is missing after an abnormal end and after code 254. A run with nothing to do prints
// a different last line, so code 252 can come with or without this one.
const Lines kDone = {"FILSIFT is done!"};

// The full and the short help share this text, and keeping it once ensures that both are tested
// against the same wording. The texts are compared line by line, including the leading spaces of
// the syntax line and the double spaces between sentences. Reflowing a paragraph here would make
// each help case fail.
const Lines kHelpBody = {
    "         Syntax:  FILSIFT infile outfile [=batchfile] [+phrase+] [n]",
    "",
    "\"Infile\" is ASCII text file names and descriptions (does not need sorting) in",
    "either WildCat! (blank line ends) or PCBoard format.  Multi-line descriptions",
    "with lines up to 80 characters long are allowed.  File names that do not have",
    "descriptions are removed from the \"infile\" and written to the \"outfile\".  The",
    "default phrase that identifies \"no description\" is \"Description is unknown at",
    "this time.\" (without the quotes).  A different phrase can be entered if it is",
    "enclosed by \"plus\" signs.  Two adjacent \"plus\" signs (\"++\") indicate that the",
    "description area is empty.  The default description area starts at column 34,",
    "which can be changed by entering \"n\".  File names with descriptions will pass",
    "the file name to an optionally invoked batch file, which can execute commands",
    "on the parent file, e.g., moving it (an \"equal\" sign should precede the batch",
    "file's name).  If \"outfile\" exists, \"no description\" file names are appended.",
    "The three optional \"arguments\" can be entered in any sequence or combination.",
};

// This page is kept apart from the help body because the full help alone shows it; the short help
// ends with a hint on how to get it. The codes listed are the ones the case tables expect in their
// exit fields, so a new or changed code needs attention in both places.
const Lines kExitCodePage = {
    "If no file names have descriptions, the \"infile\" is rewritten with a message",
    "that this occurred (also goes to screen) and FILSIFT exits with an errorlevel",
    "of 252.  Others:  0 = normal termination, 1 - 235 = DOS error codes (2 = file",
    "not found, 3 = path not found, 5 = access denied), 236 = DOS version is < 3,",
    "241 = cannot get COMSPEC environment, 244 = description starting",
    "column error, 245 = \"no description\" phrase doesn't end with \"+\", 246 = batch",
    "file not found; 247 = input and output files named the same, 248 = less than",
    "2 or more than 5 parameters were on the command line, 249 = empty input file,",
    "250 = all input file names had descriptions, 251 = output file size is 0 and",
    "deleted, 253 = batch file didn't execute, and 254 = temporary file (rewritten",
    "\"infile\") does not exist (highest code is used if more than one could occur).",
};

// The program shows this when it is started without any word, yet the run still ends with code
// 248, as for any other wrong number of words. The last line ends with the character of code 2,
// which is expected as a raw byte even though standard output is not a terminal.
Lines FullHelp() {
  return Cat({{""}, kHelpBody, {""}, kExitCodePage,
              {"", "WildCat! is a trademark of Mustang Software, Inc. and PCBoard is a registered",
               "trademark of Clark Development Company, Inc.", "", "Happy Checking! \x02"}});
}

// A command-line error: its message lines, then the short help.
Lines ShortHelp(const Lines& error) {
  // All errors with codes 244, 245, 247 and 248 are expected in this shape when at least one word
  // was given. A missing or unusable batch file is a command-line error too, but it prints its own
  // message without any help, so those cases do not use this function.
  return Cat({{""}, error, {""}, kHelpBody,
              {"", "Enter FILSIFT without any parameters for display of the complete help screen."}});
}
// The limits count the words that hold something: an empty second word leaves one word and gives
// this message. Six words give it too, even if each one would be acceptable by itself.
const Lines kCount = {"Less than two or more than five parameters were entered."};

// The file part of the shutdown report, up to the output file's lines.
Lines ReportStart(const std::string& in = "{DIR}/files.bbs") {
  // The report begins with the list because an abnormal end after the settings display finds it
  // open. The cases add the lines for the output file and the temporary file themselves, since
  // those depend on how far the run got. Two cases do not use this function: one where the list
  // was closed before the error, and one where the input reports a size of 0.
  return {"", "Attempting to close all open files and shut down . . .", "Input file:   " + in,
          "              closed without error."};
}

// --- list contents shared by several cases ---------------------------------

const std::string kAlpha = Row("ALPHA.ZIP", "Sorts file lists by date");
// The bar stands in column 32 after 31 spaces. This line belongs to the entry above it and has to
// follow that entry into the same file. It is not counted as an entry and is not tested for the
// phrase.
const std::string kAlphaMore = std::string(31, ' ') + "| and by size";
// The phrase starts exactly in column 34, so this is the plain case of an entry without a
// description in phrase mode. In empty-area mode the same line counts as described, because its
// description area holds text. The worked example is run in both modes to show this.
const std::string kBeta = Row("BETA.ZIP", kPhrase);
// The first 35 characters agree with the phrase and the 36th is a space instead of the full stop,
// so this entry counts as described. It catches a comparison that stops early or ignores the
// punctuation at the end.
const std::string kGamma = Row("GAMMA.ARJ", "Description is unknown at this time (beta)");
// The line is 13 + 8 + 10 = 31 characters long, so nothing can stand in column 34. In phrase mode
// it counts as described, because the phrase is not there. In empty-area mode it lacks a
// description. A program that reads column 34 without looking at the length of the line would go
// wrong here.
const std::string kDelta = Pad("DELTA.ZIP", 13) + "    1024  01-02-93";  // ends before column 34
// This is the content of output files that exist before the run. Its name differs from the entries
// of the lists, so an expected file shows at once which lines were there and which were appended.
// With its line end the row takes 33 + 36 + 2 = 71 bytes, which matters for the cases around the
// last 128 bytes.
const std::string kOld = Row("OLD.ZIP", kPhrase);

// The worked example: five lines in PCBoard layout, the last without line end.
const std::string kWorked = Crlf({kAlpha, kAlphaMore, kBeta, kGamma}) + kDelta;

// Three entries: ALPHA and GAMMA described, BETA not.
const std::string kThree = Crlf({kAlpha, kBeta, kGamma});

// Names full of shell characters, one entry each (WildCat layout).
const std::string kShell1 = "A;B$(x)&|*'\"";  // 12 characters; the first line, so a head line
// If a shell ever interpreted this name, a file PW would appear in the case directory. The cases
// therefore check for the absence of PW, PW2 and PW3 besides the recorded arguments: the log shows
// what was passed, the missing files show that nothing was executed.
const std::string kShell2 = "$(touch PW)";
// Backquotes are the older form of command substitution and are tested separately, because quoting
// that covers one form need not cover the other.
const std::string kShell3 = "`touch PW2`";
// The leading space is part of the name and has to reach the batch file. A semicolon would start a
// new command if the name were pasted into a command line. Without the blank line before it, the
// leading space would make this line a continuation of the entry above.
const std::string kShell4 = " ;touch PW3";    // head line too: it follows a blank line
// Each entry is followed by a blank line, which lets the next line be a head line whatever it
// begins with. The one entry without a description sits in the middle, so removing it must also
// remove its own blank line and no other. The long name is padded to 33 by hand because it does
// not fit the name field of Row.
const std::string kShellList =
    Crlf({Row(kShell1, "Shell characters"), "", Row(kShell2, "Command substitution"), "",
          Row(kShell3, "Backquotes"), "", kBeta, "", Pad("VERYLONGNAME.ZIP", 33) + "Long name", "",
          Row("TAB.ZIP\t", "Tab in the name"), "", Row(kShell4, "Leading space")});
// This is the list above without the BETA entry and its blank line, which together go to the
// output file as two lines. It is spelled out and not computed from the input, so that a mistake
// in the building code cannot hide in both texts.
const std::string kShellKept =
    Crlf({Row(kShell1, "Shell characters"), "", Row(kShell2, "Command substitution"), "",
          Row(kShell3, "Backquotes"), "", Pad("VERYLONGNAME.ZIP", 33) + "Long name", "",
          Row("TAB.ZIP\t", "Tab in the name"), "", Row(kShell4, "Leading space")});
// These are the arguments the batch file should see, in list order. A name is cut to 12
// characters, so "VERYLONGNAME.ZIP" arrives as "VERYLONGNAME". Padding spaces at the end are gone,
// but the tab after "TAB.ZIP" and the space before ";touch PW3" stay. BETA is absent because the
// batch file runs for described entries only.
const Lines kShellNames = {kShell1, kShell2, kShell3, "VERYLONGNAME", "TAB.ZIP\t", kShell4};

// This is the expected log of kRecorder, one block for each name. "inherited" is the value the
// case gives to MARK, so it shows that the environment reaches the interpreter. The 2 says that
// exactly two arguments arrived, the batch path and the name, each as one whole argument even if
// it contains spaces.
std::string InterpreterLog(const Lines& names, const std::string& batch) {
  std::string log;
  for (const auto& n : names) log += "inherited 2\n<" + batch + ">\n<" + n + ">\n";
  return log;
}

// Run as "/bin/sh batch name", the script sees the batch path as $0 and the name as its single
// argument, hence the 1 where the interpreter's own log has a 2. The brackets make leading spaces
// and tabs in the name visible when a comparison fails.
std::string ShLog(const Lines& names, const std::string& batch) {
  std::string log;
  for (const auto& n : names) log += batch + " 1 [" + n + "]\n";
  return log;
}

// An interpreter that records its arguments, one per line.
const std::string kRecorder =
    "#!/bin/sh\n{ printf '%s %s\\n' \"$MARK\" \"$#\"; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; } >> '{DIR}/log'\n";
// A batch script for COMSPEC=/bin/sh that records $0, $# and $1.
const std::string kShRecorder = "printf '%s %s [%s]\\n' \"$0\" \"$#\" \"$1\" >> '{DIR}/log'\n";

// Three thousand described entries (about 180 KB, more than any file buffer
// holds) behind one without description.
std::string ManyDescribed() {
  // The entry without a description comes first so that the output file has something to keep when
  // the temporary file later runs into the size limit. The case then expects that one entry in the
  // output file and the list unchanged.
  Lines lines{kBeta};
  for (int i = 0; i < 3000; ++i) {
    // Adding 10000 and dropping the first digit gives four digits with leading zeros: 7 becomes
    // "10007" and then "0007". All names are thus 12 characters long and all rows have the same
    // length.
    std::string n = std::to_string(10000 + i).substr(1);
    // A row takes 33 + 29 characters and 2 for the line end, 64 bytes in all. Under a limit of
    // 65536 bytes there is room for 1024 of the 3000 rows, so the write fails well before the end
    // of the list.
    lines.push_back(Row("FILE" + n + ".ZIP", "A described file, number " + n));
  }
  // The last line gets its line end too, so the size is a plain sum of the rows.
  return Crlf(lines);
}

// One entry without description of 5000 lines, far beyond any file buffer.
std::string HugeFirstEntry() {
  // The head line decides where the whole entry goes, so all lines that follow are bound for the
  // output file. With an entry this long, writing has to start in the middle of the entry, and the
  // disk-full error comes while the pass is still in its loop and not when the files are closed.
  Lines lines{kBeta};
  // Each of these lines has 31 + 27 characters and a line end, 60 bytes, which makes about 300,000
  // bytes for the entry.
  for (int i = 0; i < 5000; ++i) lines.push_back(std::string(31, ' ') + "| line of a very long entry");
  // The described entry at the end is not reached when the write fails before it. The cases rely
  // on this: they expect a temporary file of size 0 in the shutdown report.
  lines.push_back(kAlpha);
  return Crlf(lines);
}

// The size of 3000 bytes is chosen to be above the limit of 2048 that the cases set. The file
// already exceeds the limit when the run starts, so not a single byte can be appended and its old
// content has to survive in full.
std::string OldOutput() {
  Lines lines;
  // A row of 69 characters is padded to 73 and gets a line end of two, so each line takes 75 bytes
  // and forty of them give the round total.
  for (int i = 0; i < 40; ++i) lines.push_back(Pad(Row("OLD.ZIP", kPhrase), 73));
  return Crlf(lines);  // 3000 bytes
}

// --- the case table ----------------------------------------------------------

struct Case {
  // The tables use designated initialisers, which C++ accepts only in the order in which the
  // members are declared. Moving a member here means reordering it in each table that uses it. The
  // name also becomes part of the test name, so it has to be unique within its table and may hold
  // letters, digits and underscores only.
  std::string name;
  // These are put into the case directory before the run. They are passed on to the file check
  // afterwards as well, so that it knows the state at the start.
  std::vector<Fixture> files;
  // A case without arguments still has to name this field, as the full help case does with an
  // empty list, to make clear that the missing words are intended.
  RunSpec run;
  // The expected lines may contain placeholders such as {DIR}, {TEMP}, {MOUNT} and {ADDR} for text
  // that differs from run to run. A line beginning with "re:" is a pattern; it is used where more
  // than one wording is acceptable.
  Lines out;
  // The default stands for a run in which some entries were described and some were not. If either
  // kind is missing, the program ends with a code of its own, so a case with a one-sided list has
  // to set this.
  int exit = 0;
  // This states how files should look after the run: with new content, unchanged, present or gone.
  // A file the program makes or rewrites has to be named here with its new content.
  std::vector<After> after;
  // No table sets this, so each case expects that the temporary file is gone at the end, after a
  // failure as well as after a normal pass.
  int tempsLeft = 0;
  // One disk-full case uses this to run on a second file system, which shows that the mount point
  // in the message is looked up and not fixed. If the given directory is not a mount point of its
  // own, the case is skipped.
  std::string base;   // where to make the case directory, when not the default
  // This serves the read error case, which needs a file that can be opened but not read. Such a
  // file comes from the system and cannot be made as a fixture.
  std::string needs;  // a path the case depends on; skipped without it
};

// GoogleTest uses this operator to print the parameter of a test. Without it, a listing or a
// failure would show the raw bytes of the structure.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// The caller owns the directory and passes it in, so the files still exist while the checks run
// and the caller can look at them afterwards. The order is fixed: fixtures, run, then checks. The
// checks use EXPECT and not ASSERT, so one failing run reports its code, its text and its files
// together.
Result RunCase(const Case& c, CaseDir& dir) {
  MakeFixtures(dir.path(), c.files);
  Result r = RunFilsift(dir.path(), c.run);
  EXPECT_EQ(r.exitCode, c.exit) << Describe(r);
  // A run has to end by its own exit even when a signal stops it. The SIGTERM and SIGHUP cases
  // expect code 255 and no terminating signal, which means that the program handled the signal and
  // wrote its shutdown report.
  EXPECT_EQ(r.termSignal, 0) << Describe(r);
  // The signal is sent when a marker file made by the batch script appears. If the script never
  // got that far, the run would finish as if nothing had happened, and the cases that expect a
  // signal to be ignored would pass without having tested it.
  if (c.run.signal != 0) {
    EXPECT_TRUE(r.signalSent) << "the signal was never sent";
  }
  // The single use of standard error is the notice for a failed message channel. That test does
  // not go through this function, so an empty text can be demanded here without exception.
  EXPECT_EQ(r.err, "") << "nothing is meant for standard error";
  // The directory is handed over because the program prints absolute paths and the expected lines
  // write them with {DIR}.
  ExpectStdout(r.out, c.out, dir.path());
  ExpectFiles(dir.path(), c.files, c.after, c.tempsLeft);
  // The result is returned for callers that check more than the table can express, such as the
  // running time of the unanswered question.
  return r;
}

// The fixture has no state of its own. Each table is attached to it by an instantiation further
// down, and all of them run through the one test body below.
class ProgramTest : public ::testing::TestWithParam<Case> {};

// Both conditions are tested before the directory is made, so a skipped case leaves nothing
// behind. GTEST_SKIP returns from the function, and the case is then listed as skipped and not as
// passed.
TEST_P(ProgramTest, Runs) {
  const Case& c = GetParam();
  // The directory has to be a mount point itself and writable. If /dev/shm were merely a directory
  // on the root file system, the {MOUNT} in the message would be the same as in the default place
  // and the case would add nothing.
  if (!c.base.empty() && (MountPointOf(c.base) != c.base || access(c.base.c_str(), W_OK) != 0))
    GTEST_SKIP() << c.base << " is not a file system of its own here";
  // A path such as /proc/self/mem exists on Linux but not on each system the tests may be built
  // for. Without this line the program would report a missing file with code 2 and the case would
  // fail for the wrong reason.
  if (!c.needs.empty() && !Exists(c.needs)) GTEST_SKIP() << "no " << c.needs << " here";
  CaseDir dir(c.base);
  // The returned result is not needed here, since everything a table case can state has been
  // checked inside the call.
  RunCase(c, dir);
}

// GoogleTest would otherwise number the cases, and inserting one would rename all those after it.
// With this function a single case can be selected by its name, for example
// "CommandLine/ProgramTest.Runs/column_81".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Help and command-line errors: nothing needs to exist for these.
const Case kCommandLine[] = {
    {.name = "no_words_full_help_and_exit_codes", .run = {.args = {}}, .out = FullHelp(), .exit = 248},
    {.name = "one_word_short_help",
     .run = {.args = {"files.bbs"}},
     .out = ShortHelp(kCount),
     .exit = 248},
    {.name = "empty_second_word_is_no_word",
     .run = {.args = {"files.bbs", ""}},
     .out = ShortHelp(kCount),
     .exit = 248},
    {.name = "six_words",
     .run = {.args = {"a", "b", "++", "+none+", "40", "50"}},
     .out = ShortHelp(kCount),
     .exit = 248},
    {.name = "same_name",
     .run = {.args = {"files.bbs", "files.bbs"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "same_name_dot",
     .run = {.args = {"files.bbs", "./files.bbs"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "same_name_dotdot",
     .run = {.args = {"files.bbs", "../{BASE}/sub/../files.bbs"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "same_name_absolute_and_doubled_slash",
     .run = {.args = {"{DIR}/files.bbs", "{DIR}//./files.bbs"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "same_name_above_the_root",
     .run = {.args = {"files.bbs", "/../..{DIR}/files.bbs"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "same_name_comes_before_a_bad_column",
     .run = {.args = {"a", "a", "0"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/a"}),
     .exit = 247},
    {.name = "same_name_through_symlink",
     .files = {File("files.bbs", kThree), Symlink("nodesc.txt", "files.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "same_name_through_hard_link",
     .files = {File("files.bbs", kThree), HardLink("nodesc.txt", "files.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = ShortHelp({"Input and output cannot be the same:  {DIR}/files.bbs"}),
     .exit = 247},
    {.name = "phrase_not_closed",
     .run = {.args = {"a", "b", "+No", "description"}},
     .out = ShortHelp({"The \"no description\" phrase that was entered did not end with a \"+\"."}),
     .exit = 245},
    {.name = "column_not_a_number_after_a_good_column",
     .run = {.args = {"a", "b", "40", "12a"}},
     .out = ShortHelp({"Description starting column error:  \"12a\" is not a number."}),
     .exit = 244},
    {.name = "column_decimal_point",
     .run = {.args = {"a", "b", "4.5"}},
     .out = ShortHelp({"Description starting column error:  \"4.5\" is not a number."}),
     .exit = 244},
    {.name = "lone_plus_then_column_word",
     .run = {.args = {"a", "b", "+", "x+"}},
     .out = ShortHelp({"Description starting column error:  \"x+\" is not a number."}),
     .exit = 244},
    {.name = "column_hex_needs_more_than_32_bits",
     .run = {.args = {"a", "b", "$FFFFFFFFF"}},
     .out = ShortHelp({"Description starting column error:  \"$FFFFFFFFF\" is not a number."}),
     .exit = 244},
    {.name = "column_hex_32_bits_out_of_range",
     .run = {.args = {"a", "b", "$FFFFFFFF"}},
     .out = ShortHelp({"Description starting column error:  \"$FFFFFFFF\" is not between 1 and 80."}),
     .exit = 244},
    {.name = "column_decimal_above_2147483647",
     .run = {.args = {"a", "b", "2147483648"}},
     .out = ShortHelp({"Description starting column error:  \"2147483648\" is not a number."}),
     .exit = 244},
    {.name = "one_letter_word_right_after_a_closed_phrase",
     .run = {.args = {"a", "b", "+No", "desc+x"}},
     .out = ShortHelp({"Description starting column error:  \"x\" is not a number."}),
     .exit = 244},
    {.name = "column_zero",
     .run = {.args = {"a", "b", "0"}},
     .out = ShortHelp({"Description starting column error:  \"0\" is not between 1 and 80."}),
     .exit = 244},
    {.name = "column_81",
     .run = {.args = {"a", "b", "81"}},
     .out = ShortHelp({"Description starting column error:  \"81\" is not between 1 and 80."}),
     .exit = 244},
    {.name = "column_negative",
     .run = {.args = {"a", "b", "-5"}},
     .out = ShortHelp({"Description starting column error:  \"-5\" is not between 1 and 80."}),
     .exit = 244},
    {.name = "column_65576",
     .run = {.args = {"a", "b", "65576"}},
     .out = ShortHelp({"Description starting column error:  \"65576\" is not between 1 and 80."}),
     .exit = 244},
    {.name = "bad_column_comes_before_the_input_probe",
     .run = {.args = {"nosuch.bbs", "b", "0"}},
     .out = ShortHelp({"Description starting column error:  \"0\" is not between 1 and 80."}),
     .exit = 244},
    {.name = "batch_missing_gets_bat_extension",
     .run = {.args = {"a", "b", "=move"}},
     .out = {"", "Batch file \"{DIR}/move.BAT\" not found."},
     .exit = 246},
    {.name = "batch_word_without_a_name",
     .run = {.args = {"a", "b", "="}},
     .out = {"", "Batch file \"{DIR}/.BAT\" not found."},
     .exit = 246},
    {.name = "batch_dot_component_is_dropped_before_the_extension_test",
     .run = {.args = {"a", "b", "=./move"}},
     .out = {"", "Batch file \"{DIR}/move.BAT\" not found."},
     .exit = 246},
    {.name = "batch_dot_in_directory_means_no_extension",
     .files = {File("tools.v2/move.BAT", "exit 0\n")},
     .run = {.args = {"a", "b", "=tools.v2/move"}},
     .out = {"", "Batch file \"{DIR}/tools.v2/move\" not found."},
     .exit = 246},
    {.name = "batch_in_missing_directory",
     .run = {.args = {"a", "b", "=nodir/move.sh"}},
     .out = {"", "Invalid path for batch file \"{DIR}/nodir/move.sh\"."},
     .exit = 246},
    {.name = "batch_is_a_directory",
     .files = {Dir("move.d")},
     .run = {.args = {"a", "b", "=move.d"}},
     .out = {"", "Access denied for batch file \"{DIR}/move.d\"."},
     .exit = 246},
};
// The column cases mark where a word stops being a number. "$FFFFFFFF" fits 32 bits and is merely
// out of range, while one more F makes it "not a number", as does 2147483648. 65576 is 65536 + 40,
// so a value cut to 16 bits would pass as column 40. The order of checks shows too: equal names
// win over a bad column, and a bad column over a missing input. The batch cases name no existing
// input either, so the batch file is probed first. They use "a" and "b", which need not exist.
INSTANTIATE_TEST_SUITE_P(CommandLine, ProgramTest, ::testing::ValuesIn(kCommandLine), CaseName);

// Settings from the command line, seen in the display and in the pass.
const Case kSettings[] = {
    {.name = "phrase_with_spaces_and_column",
     .files = {File("files.bbs", Crlf({Pad("X.ZIP", 39) + "No   description   here",
                                        Pad("Y.ZIP", 39) + "No description here"}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "+No   description   here+", "40"}},
     .out = Cat({Start("none", "No   description   here", "40"), Created(), kBlank, Totals(2, 1, 1),
                 kDone}),
     .after = {Is("files.bbs", Crlf({Pad("Y.ZIP", 39) + "No description here"})),
               Is("nodesc.txt", Crlf({Pad("X.ZIP", 39) + "No   description   here"}))}},
    {.name = "phrase_closed_then_column_in_the_same_word",
     .files = {File("files.bbs", Crlf({Pad("X.ZIP", 39) + "No desc", Pad("Y.ZIP", 40) + "No desc"}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "+No", "desc+40"}},
     .out = Cat({Start("none", "No desc", "40"), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({Pad("Y.ZIP", 40) + "No desc"})),
               Is("nodesc.txt", Crlf({Pad("X.ZIP", 39) + "No desc"}))}},
    {.name = "phrase_closed_then_one_digit_column",
     .files = {File("files.bbs", Crlf({"XYZNo desc", kAlpha}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "+No", "desc+4"}},
     .out = Cat({Start("none", "No desc", "4"), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})), Is("nodesc.txt", Crlf({"XYZNo desc"}))}},
    {.name = "hex_column",
     .files = {File("files.bbs", Crlf({Pad("X.ZIP", 39) + kPhrase, kBeta}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "$28"}},
     .out = Cat({Start("none", kPhrase, "40"), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kBeta})), Is("nodesc.txt", Crlf({Pad("X.ZIP", 39) + kPhrase}))}},
    {.name = "second_column_word_wins",
     .files = {File("files.bbs", Crlf({Pad("X.ZIP", 49) + kPhrase, kBeta}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "40", "50"}},
     .out = Cat({Start("none", kPhrase, "50"), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kBeta})), Is("nodesc.txt", Crlf({Pad("X.ZIP", 49) + kPhrase}))}},
    {.name = "lone_plus_is_empty_area_mode",
     .files = {File("files.bbs", Crlf({kAlpha, Pad("B.ZIP", 45), Pad("C.ZIP", 33) + "\t", "D.ZIP"}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "+"}},
     .out = Cat({Start("none", "none (description area is empty)"), Created(), kBlank, Totals(4, 2, 2),
                 kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, Pad("C.ZIP", 33) + "\t"})),
               Is("nodesc.txt", Crlf({Pad("B.ZIP", 45), "D.ZIP"}))}},
    {.name = "long_phrase_cut_to_80",
     .files = {File("files.bbs", Crlf({Row("X.ZIP", std::string(80, 'x') + "yyy"), kAlpha}))},
     .run = {.args = {"files.bbs", "nodesc.txt", "+" + std::string(85, 'x') + "+"}},
     .out = Cat({Start("none", std::string(80, 'x')), Created(), kBlank, Totals(2, 1, 1), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha})),
               Is("nodesc.txt", Crlf({Row("X.ZIP", std::string(80, 'x') + "yyy")}))}},
};
// Each list has a row that matches and one that misses by a detail. With column 40, a phrase after
// 39 characters matches and one after 40 does not. The words "+No" and "desc+40" are joined by one
// space into the phrase "No desc", and the rest, 40, becomes the column. "$28" is 2 x 16 + 8 = 40.
// The phrase of 85 characters is cut to 80 and still matches a description with "yyy" behind it,
// because only the beginning is compared. In empty-area mode a tab counts as text and spaces do
// not.
INSTANTIATE_TEST_SUITE_P(Settings, ProgramTest, ::testing::ValuesIn(kSettings), CaseName);

// Probes of the input, output and batch files.
const Case kProbes[] = {
    {.name = "input_missing",
     .run = {.args = {"nosuch.bbs", "nodesc.txt"}},
     .out = {"", "Input file \"{DIR}/nosuch.bbs\" not found."},
     .exit = 2},
    {.name = "input_directory_missing",
     .run = {.args = {"nodir/files.bbs", "nodesc.txt"}},
     .out = {"", "Invalid path for input file \"{DIR}/nodir/files.bbs\"."},
     .exit = 3},
    {.name = "input_below_a_plain_file",
     .files = {File("plain", "x")},
     .run = {.args = {"plain/files.bbs", "nodesc.txt"}},
     .out = {"", "Invalid path for input file \"{DIR}/plain/files.bbs\"."},
     .exit = 3},
    {.name = "input_read_only",
     .files = {File("files.bbs", kThree, 0444)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = {"", "Access denied; input file \"{DIR}/files.bbs\" is ReadOnly."},
     .exit = 5},
    {.name = "input_is_a_directory",
     .files = {Dir("files.d")},
     .run = {.args = {"files.d", "nodesc.txt"}},
     .out = {"", "Access denied for input file \"{DIR}/files.d\"."},
     .exit = 5},
    {.name = "input_is_a_fifo",
     .files = {Fifo("files.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 10000},
     .out = {"", "Access denied for input file \"{DIR}/files.bbs\"."},
     .exit = 5},
    {.name = "input_hidden_fifo",
     .files = {Fifo(".files.bbs")},
     .run = {.args = {".files.bbs", "nodesc.txt"}, .timeoutMs = 10000},
     .out = {"", "Input file \"{DIR}/.files.bbs\" is hidden.", "Access denied for input file \"{DIR}/.files.bbs\"."},
     .exit = 5},
    {.name = "input_dangling_symlink",
     .files = {Symlink("files.bbs", "nowhere.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = {"", "Input file \"{DIR}/files.bbs\" not found."},
     .exit = 2},
    {.name = "input_symlink_loop",
     .files = {Symlink("files.bbs", "files.bbs")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = {"", "Invalid path for input file \"{DIR}/files.bbs\"."},
     .exit = 3},
    {.name = "input_name_too_long",
     .run = {.args = {std::string(300, 'x'), "nodesc.txt"}},
     .out = {"", "Invalid path for input file \"{DIR}/" + std::string(300, 'x') + "\"."},
     .exit = 3},
    {.name = "input_in_a_dot_directory_is_not_hidden",
     .files = {File(".lists/files.bbs", kThree)},
     .run = {.args = {".lists/files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2, "{DIR}/.lists/files.bbs"), kDone}),
     .after = {Is(".lists/files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "long_paths_are_kept_whole",
     .files = {File(std::string(100, 'd') + "/" + std::string(100, 'e') + "/files.bbs", kThree)},
     .run = {.args = {std::string(100, 'd') + "/" + std::string(100, 'e') + "/files.bbs",
                      std::string(100, 'd') + "/nodesc.txt"}},
     .out = Cat({Start(), Created("{DIR}/" + std::string(100, 'd') + "/nodesc.txt"), kBlank,
                 Totals(3, 1, 2, "{DIR}/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "/files.bbs",
                        "{DIR}/" + std::string(100, 'd') + "/nodesc.txt"),
                 kDone}),
     .after = {Is(std::string(100, 'd') + "/" + std::string(100, 'e') + "/files.bbs", Crlf({kAlpha, kGamma})),
               Is(std::string(100, 'd') + "/nodesc.txt", Crlf({kBeta}))}},
    {.name = "letter_case_is_kept",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "FILES.BBS"}},
     .out = Cat({Start(), Created("{DIR}/FILES.BBS"), kBlank, Totals(3, 1, 2, "{DIR}/files.bbs", "{DIR}/FILES.BBS"),
                 kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("FILES.BBS", Crlf({kBeta}))}},
    {.name = "tab_does_not_separate_words",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt\t40"}},
     .out = Cat({Start(), Created("{DIR}/nodesc.txt\t40"), kBlank,
                 Totals(3, 1, 2, "{DIR}/files.bbs", "{DIR}/nodesc.txt\t40"), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt\t40", Crlf({kBeta}))}},
    {.name = "temporary_file_cannot_be_created",
     // Room for the three standard handles, the input and the output, each
     // with the hold the run keeps on it, only.
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .openFilesLimit = 7},
     .out = Cat({Start(), Created(), {"Unknown error with temporary file \"{DIR}/{TEMP}\" (DOSError = 4)."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; file size = 0 : deleted.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 4},
    {.name = "input_hidden_is_used",
     .files = {File(".files.bbs", kThree)},
     .run = {.args = {".files.bbs", "nodesc.txt"}},
     .out = Cat({{"", "Input file \"{DIR}/.files.bbs\" is hidden."}, Settings(), Created(), kBlank,
                 Totals(3, 1, 2, "{DIR}/.files.bbs"), kDone}),
     .after = {Is(".files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "output_hidden_is_appended_to",
     .files = {File("files.bbs", kThree), File(".nodesc.txt", Crlf({kOld}))},
     .run = {.args = {"files.bbs", ".nodesc.txt"}},
     .out = Cat({Start(), {"Output file \"{DIR}/.nodesc.txt\" is hidden."}, kBlank,
                 Totals(3, 1, 2, "{DIR}/files.bbs", "{DIR}/.nodesc.txt"), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is(".nodesc.txt", Crlf({kOld, kBeta}))}},
    {.name = "output_read_only",
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld}), 0444)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Access denied; output file \"{DIR}/nodesc.txt\" is ReadOnly."}, ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "              never opened or already closed; no records written.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 5},
    {.name = "output_read_only_and_empty",
     .files = {File("files.bbs", kThree), File("nodesc.txt", "", 0444)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Access denied; output file \"{DIR}/nodesc.txt\" is ReadOnly."}, ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "              never opened or already closed; file size = 0 : error in deleting.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 5},
    {.name = "output_is_a_directory",
     .files = {File("files.bbs", kThree), Dir("out.d")},
     .run = {.args = {"files.bbs", "out.d"}},
     .out = Cat({Start(), {"Access denied for output file \"{DIR}/out.d\"."}, ReportStart(),
                 {"Output file:  {DIR}/out.d",
                  "              never opened or already closed; cannot determine file size.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 5},
    {.name = "output_is_a_fifo",
     .files = {File("files.bbs", kThree), Fifo("out.fifo")},
     .run = {.args = {"files.bbs", "out.fifo"}, .timeoutMs = 10000},
     .out = Cat({Start(), {"Access denied for output file \"{DIR}/out.fifo\"."}, ReportStart(),
                 {"Output file:  {DIR}/out.fifo",
                  "              never opened or already closed; cannot determine file size.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 5},
    {.name = "output_directory_missing",
     .files = {File("files.bbs", kThree)},
     .run = {.args = {"files.bbs", "nodir/nodesc.txt"}},
     .out = Cat({Start(), {"Invalid path for output file \"{DIR}/nodir/nodesc.txt\"."}, ReportStart(),
                 {"Output file:  {DIR}/nodir/nodesc.txt",
                  "              never opened or already closed; cannot determine file size.",
                  "TempOut file: never opened.", "Shutdown completed."}}),
     .exit = 3},
    {.name = "batch_hidden_is_used",
     .files = {File("files.bbs", kThree), File(".move.sh", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=.move.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({{"", "Batch file \"{DIR}/.move.sh\" is hidden."}, Settings("{DIR}/.move.sh"), Created(),
                 kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("log", ShLog({"ALPHA.ZIP", "GAMMA.ARJ"}, "{DIR}/.move.sh"))}},
    {.name = "batch_read_only_is_used",
     .files = {File("files.bbs", kThree), File("move.sh", kShRecorder, 0444)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta})),
               Is("log", ShLog({"ALPHA.ZIP", "GAMMA.ARJ"}, "{DIR}/move.sh"))}},
};
// Input errors end the run before the settings display and without a shutdown report; output
// errors come after it and bring the report. A FIFO would block on opening, so those cases have a
// time limit and expect a refusal. The limit of 7 open files is 3 standard handles plus 2 each for
// input and output, which leaves none for the temporary file. Hidden means a leading dot in the
// file name itself; a dot in a directory name does not count. A hidden file is reported and then
// used like any other.
INSTANTIATE_TEST_SUITE_P(Probes, ProgramTest, ::testing::ValuesIn(kProbes), CaseName);

// The check pass: its exit codes and what it leaves in the files.
const Case kPass[] = {
    {.name = "worked_example",
     .files = {File("files.bbs", kWorked)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kAlphaMore, kGamma, kDelta})),
               Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "worked_example_empty_area_mode",
     .files = {File("files.bbs", kWorked)},
     .run = {.args = {"files.bbs", "nodesc.txt", "++"}},
     .out = Cat({Start("none", "none (description area is empty)"), Created(), kBlank, Totals(4, 1, 3),
                 kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kAlphaMore, kBeta, kGamma})),
               Is("nodesc.txt", Crlf({kDelta}))}},
    {.name = "no_standard_input",
     .files = {File("files.bbs", kWorked)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .closeStdin = true},
     .out = Cat({Start(), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kAlphaMore, kGamma, kDelta})),
               Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "no_terminal_sequences_with_TERM_set",
     // Without a terminal nothing but the messages reaches standard output.
     .files = {File("files.bbs", kWorked)},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .env = {{"TERM", "xterm-256color"}}},
     .out = Cat({Start(), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kAlphaMore, kGamma, kDelta})),
               Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "blank_first_line_is_a_head_line",
     .files = {File("files.bbs", "\r\n" + Crlf({kAlpha, kBeta}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({"", kAlpha})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "ctrl_z_inside_a_line_ends_the_text",
     .files = {File("files.bbs", Crlf({kBeta}) + kAlpha + "\x1a" + "garbage\r\n" + kGamma + "\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 1, 1), kDone}),
     // The text after the end mark is not read, but the new list keeps it.
     .after = {Is("files.bbs", Crlf({kAlpha}) + "\x1a" + "garbage\r\n" + kGamma + "\r\n"),
               Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "layout_edges",
     // A first line led by a space, a 120-character continuation line, a
     // blank line as a head of its own, "|" in a would-be head line, a "|"
     // head after a blank line, CR and LF line ends, 8-bit text, text after
     // a Ctrl-Z.
     .files = {File("files.bbs",
                    Row(" LEAD.ZIP", "First line begins with a space") + "\r\n" + "  " +
                        std::string(118, 'c') + "\r\n" + "\r\n" + "\r\n" + kBeta + "\r\n" +
                        std::string(31, ' ') + "| also without description\r\n" +
                        Row("PIPE.ZIP", "a | makes this a continuation line") + "\r\n" + "\r\n" +
                        Row("|BAR.ZIP", "\xE9t\xE9 \x80\x01 bar head") + "\r\n" +
                        Row("CR.ZIP", "ends with CR alone") + "\r" + Row("LF.ZIP", kPhrase) + "\n" +
                        "\x1a" + Row("LOST.ZIP", "after the end of the text") + "\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(6, 2, 4), kDone}),
     .after = {Is("files.bbs",
                  Crlf({Row(" LEAD.ZIP", "First line begins with a space"), "  " + std::string(118, 'c'), "",
                        "", Row("|BAR.ZIP", "\xE9t\xE9 \x80\x01 bar head"),
                        Row("CR.ZIP", "ends with CR alone")}) +
                      "\x1a" + Row("LOST.ZIP", "after the end of the text") + "\r\n"),
               Is("nodesc.txt", Crlf({kBeta, std::string(31, ' ') + "| also without description",
                                      Row("PIPE.ZIP", "a | makes this a continuation line"), "",
                                      Row("LF.ZIP", kPhrase)}))}},
    {.name = "empty_list_zero_bytes",
     .files = {File("files.bbs", "")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" is empty.", "FILSIFT has nothing to do!"}}),
     .exit = 249},
    {.name = "empty_list_one_empty_line",
     .files = {File("files.bbs", "\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" is empty.", "FILSIFT has nothing to do!"}}),
     .exit = 249},
    {.name = "empty_list_only_ctrl_z",
     .files = {File("files.bbs", "\x1a" + kAlpha + "\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" is empty.", "FILSIFT has nothing to do!"}}),
     .exit = 249},
    {.name = "notice_as_first_line",
     .files = {File("files.bbs", Crlf({kNotice}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), {"Input file \"{DIR}/files.bbs\" has no file names.", "FILSIFT has nothing to do!"}}),
     .exit = 252},
    {.name = "notice_with_trailing_space_is_an_entry",
     .files = {File("files.bbs", Crlf({kNotice + " "}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(1, 0, 1),
                 {"All input file names had descriptions (none were written to the output file).",
                  "Output file \"{DIR}/nodesc.txt\" size = 0 : deleted."},
                 kDone}),
     .exit = 251,
     .after = {Unchanged("files.bbs"), Gone("nodesc.txt")}},
    {.name = "all_described_output_existed",
     .files = {File("files.bbs", Crlf({kAlpha, kGamma}) + "\x1a"), File("nodesc.txt", Crlf({kOld}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(2, 0, 2),
                 {"All input file names had descriptions (none were written to the output file)."}, kDone}),
     .exit = 250,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}))}},
    {.name = "all_described_new_output_deleted",
     .files = {File("files.bbs", Crlf({kAlpha, kGamma}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 0, 2),
                 {"All input file names had descriptions (none were written to the output file).",
                  "Output file \"{DIR}/nodesc.txt\" size = 0 : deleted."},
                 kDone}),
     .exit = 251,
     .after = {Unchanged("files.bbs"), Gone("nodesc.txt")}},
    {.name = "none_described_list_gets_notice",
     .files = {File("files.bbs", Crlf({kBeta, Row("B2.ZIP", kPhrase)}), 0640)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(2, 2, 0), {kNotice}, kDone}),
     .exit = 252,
     .after = {Is("files.bbs", Crlf({kNotice}), 0640), Is("nodesc.txt", Crlf({kBeta, Row("B2.ZIP", kPhrase)}))}},
    {.name = "append_cuts_ctrl_z_in_last_128_bytes",
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld, kOld}) + "\x1a" + "junk\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kOld, kOld, kBeta}))}},
    {.name = "append_keeps_ctrl_z_before_last_128_bytes",
     .files = {File("files.bbs", kThree), File("nodesc.txt", "A\x1a\r\n" + Crlf({kOld, kOld}))},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})),
               Is("nodesc.txt", "A\x1a\r\n" + Crlf({kOld, kOld, kBeta}))}},
    {.name = "append_cuts_ctrl_z_exactly_128_bytes_from_the_end",
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld}) + "\x1a" + std::string(125, 'j') + "\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kOld, kBeta}))}},
    {.name = "append_keeps_ctrl_z_129_bytes_from_the_end",
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld}) + "\x1a" + std::string(126, 'j') + "\r\n")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})),
               Is("nodesc.txt", Crlf({kOld}) + "\x1a" + std::string(126, 'j') + "\r\n" + Crlf({kBeta}))}},
    {.name = "append_completes_a_last_line_without_line_end",
     // Glued to an unended last line, the first entry would lose its head line.
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld}) + kOld)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kOld, kOld, kBeta}))}},
    {.name = "append_completes_the_last_line_before_a_ctrl_z",
     .files = {File("files.bbs", kThree), File("nodesc.txt", Crlf({kOld}) + kOld + "\x1a")},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kOld, kOld, kBeta}))}},
    {.name = "unended_last_line_stays_as_it_is_when_nothing_is_appended",
     .files = {File("files.bbs", Crlf({kAlpha, kGamma})), File("nodesc.txt", Crlf({kOld}) + kOld)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), kBlank, Totals(2, 0, 2),
                 {"All input file names had descriptions (none were written to the output file)."}, kDone}),
     .exit = 250,
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Unchanged("nodesc.txt")}},
    {.name = "list_keeps_its_permission_mode",
     .files = {File("files.bbs", kThree, 0640)},
     .run = {.args = {"files.bbs", "nodesc.txt"}},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma}), 0640), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "symlinked_list_replaces_its_target",
     // Run from the link's target directory, so that a relative link target
     // taken against the working directory would miss.
     .files = {File("lists/real.bbs", kThree, 0604), Symlink("files.bbs", "lists/real.bbs")},
     .run = {.args = {"{DIR}/files.bbs", "{DIR}/nodesc.txt"}, .cwd = "lists"},
     .out = Cat({Start(), Created(), kBlank, Totals(3, 1, 2), kDone}),
     .after = {LinkTo("files.bbs", "lists/real.bbs"), Is("lists/real.bbs", Crlf({kAlpha, kGamma}), 0604),
               Is("nodesc.txt", Crlf({kBeta}))}},
};
// An end mark within the last 128 bytes of the output file is cut off with what follows it. A
// mark, 125 characters and a line end make 128 bytes and are cut; with 126 characters the mark is
// out of reach and stays. In the list, text behind the mark is kept but not read, while a bare
// mark at the end is dropped. Code 250 means an output file that already existed, 251 one that was
// made empty and deleted. Empty lists stop before the output file is created, so no creation lines
// are expected.
INSTANTIATE_TEST_SUITE_P(Pass, ProgramTest, ::testing::ValuesIn(kPass), CaseName);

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
     .after = {Is("nodesc.txt", Crlf({kBeta}))}},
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
     .after = {Gone("interp"), Is("nodesc.txt", Crlf({kBeta}))}},
};
// The interpreter comes from COMSPEC and gets the batch path and the name as separate arguments. A
// script that cannot be started gives one error line for each described entry, yet the list is
// still rewritten and the code is 253. With SIGCHLD ignored, the system would discard the exit
// status of the child and waiting for it would fail, so the program cannot leave that setting as
// inherited. In the last case the interpreter deletes itself in its first run: ALPHA succeeds,
// GAMMA gets the error, and the missing temporary file decides the code.
INSTANTIATE_TEST_SUITE_P(Batch, ProgramTest, ::testing::ValuesIn(kBatch), CaseName);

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
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; check for last record written.",
                  "TempOut file: {DIR}/{TEMP}",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); "
                  "deleted, the input list is unchanged\\.",
                  "Shutdown completed."}}),
     .exit = 101,
     .after = {Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "disk_full_on_temporary_file_other_mount",
     .files = {File("files.bbs", ManyDescribed())},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 65536},
     .out = Cat({Start(), Created(), kBlank,
                 {"", "FATAL ERROR:  run time error 101; drive {MOUNT} disk write error (disk full).",
                  "              program address = {ADDR}."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; check for last record written.",
                  "TempOut file: {DIR}/{TEMP}",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); "
                  "deleted, the input list is unchanged\\.",
                  "Shutdown completed."}}),
     .exit = 101,
     .after = {Is("nodesc.txt", Crlf({kBeta}))},
     .base = "/dev/shm"},
    {.name = "disk_full_on_first_output_entry",
     .files = {File("files.bbs", HugeFirstEntry()), File("nodesc.txt", OldOutput())},
     .run = {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 2048},
     .out = Cat({Start(), kBlank,
                 {"", "FATAL ERROR:  run time error 101; drive {MOUNT} disk write error (disk full).",
                  "              program address = {ADDR}."},
                 ReportStart(),
                 {"Output file:  {DIR}/nodesc.txt",
                  "re:              (closed without error|error in closing \\(DOS error 101\\)); no records written\\.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 101},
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
                 {"Output file:  {DIR}/nodesc.txt", "              closed without error; check for last record written.",
                  "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                  "Shutdown completed."}}),
     .exit = 255,
     .after = {Is("nodesc.txt", Crlf({kOld, kBeta})), Present("started")}},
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
// An output file that the run created is deleted if it is still empty; one that existed is kept
// and reported with "no records written". The temporary file is deleted in each case and the list
// stays as it was. The slow scripts sleep 20 seconds against a limit of 15, so a program that
// waited for the batch file would fail. The temporary file is still empty while the first batch
// runs. Two wordings are accepted for a file that hit the limit, because closing it may or may not
// report the error again.
INSTANTIATE_TEST_SUITE_P(Shutdown, ProgramTest, ::testing::ValuesIn(kShutdown), CaseName);

// --- cases that do not fit the table ---------------------------------------

TEST(ProgramRuns, SecondRunStopsOnTheNotice) {
  // The table runs the program once per case. This test needs two runs in the same directory,
  // where the second finds what the first has left.
  CaseDir dir;
  // The single entry has no description, so after the first run nothing is left in the list and
  // the notice takes its place.
  std::vector<Fixture> files = {File("files.bbs", Crlf({kBeta}))};
  MakeFixtures(dir.path(), files);
  // The same settings serve both runs, so any difference in the result comes from the files alone.
  RunSpec run{.args = {"files.bbs", "nodesc.txt"}};
  Result first = RunFilsift(dir.path(), run);
  EXPECT_EQ(first.exitCode, 252) << Describe(first);
  ExpectStdout(first.out, Cat({Start(), Created(), kBlank, Totals(1, 1, 0), {kNotice}, kDone}), dir.path());
  // This is an ASSERT because the second run makes sense only if the list now holds the notice.
  // With anything else in it, the checks below would report failures that have nothing to do with
  // their subject.
  ASSERT_EQ(ReadFile(dir / "files.bbs"), Crlf({kNotice}));

  Result second = RunFilsift(dir.path(), run);
  // The code is the same as in the first run, although the way to it differs: the first run
  // processed one entry, the second stopped at the first line of the list. The texts tell the two
  // apart.
  EXPECT_EQ(second.exitCode, 252) << Describe(second);
  ExpectStdout(second.out,
               Cat({Start(), {"Input file \"{DIR}/files.bbs\" has no file names.", "FILSIFT has nothing to do!"}}),
               dir.path());
  // The initial files are not passed, since both files are stated in full. The output file must
  // hold BETA once and not twice, which shows that the second run did not append anything.
  ExpectFiles(dir.path(), {}, {Is("files.bbs", Crlf({kNotice})), Is("nodesc.txt", Crlf({kBeta}))});
}

// A message that cannot be written (standard output to a closed pipe or to a
// full disk) ends the run with its error at once, without hanging: the list
// stays as it was, the empty files the run made are gone, and the notice
// names the error on standard error.
TEST(ProgramRuns, MessageChannelFailureEndsTheRun) {
  // The structure adds an expected code to a run and needs no expected lines, because little or
  // nothing of the text can be delivered here. RunCase cannot be used, since it insists on an
  // empty standard error.
  struct {
    const char* name;
    RunSpec run;
    int code;
  } cases[] = {
      {"closed_pipe", {.args = {"files.bbs", "nodesc.txt"}, .stdoutBrokenPipe = true}, 31},
      {"full_disk", {.args = {"files.bbs", "nodesc.txt"}, .fsizeLimit = 100, .stdoutFile = "log.txt"}, 101},
  };
  // Each case gets a new directory, so what one run leaves behind cannot influence the next.
  for (const auto& c : cases) {
    // The name is added to each failure message inside the loop; otherwise it would not be clear
    // which of the two channels failed.
    SCOPED_TRACE(c.name);
    CaseDir dir;
    // The list holds one entry of each kind. If the program went on after the failed message, both
    // files would change, and the check below would notice it.
    std::vector<Fixture> files = {File("files.bbs", Crlf({kAlpha, kBeta}))};
    MakeFixtures(dir.path(), files);
    Result r = RunFilsift(dir.path(), c.run);
    // This is checked by itself because a hang is one of the failures the test is meant to find,
    // and the exit code alone would not name it.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.code) << Describe(r);
    // The whole of standard error has to match, as regex_match does not accept text before or
    // after the pattern. The address consists of two groups of four capital hexadecimal digits and
    // differs between builds, so it is checked for its form only.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("Runtime error " + std::to_string(c.code) +
                                                   " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << r.err;
    // The output file must be gone whether the run stopped before creating it or removed it
    // afterwards. The test does not depend on which message was the first to fail.
    std::vector<After> after = {Unchanged("files.bbs"), Gone("nodesc.txt")};
    // The log lies in the case directory like the other files, so it is added to what is expected
    // there. Its content is checked separately below.
    if (!c.run.stdoutFile.empty()) after.push_back(Present(c.run.stdoutFile));
    ExpectFiles(dir.path(), files, after);
    if (!c.run.stdoutFile.empty()) {
      std::string log = ReadFile(dir / c.run.stdoutFile);
      // The size limit of 100 bytes applies to the log as well, so exactly that much of the
      // messages fits. A shorter file would mean that the program gave up before the limit was
      // reached.
      EXPECT_EQ(log.size(), 100u);
      // The first 29 characters are the line end of the empty line, 2 bytes, and the 27 characters
      // of the label. They show that the part that was written is the beginning of the normal
      // output.
      EXPECT_EQ(log.substr(0, 29), "\r\nBatch file to execute:     ");
    }
  }
}

// The disk-full header names the mount point of the file being written, not
// that of the list or of the working directory.
TEST(ProgramRuns, DiskFullNamesTheMountOfTheFileBeingWritten) {
  // Three things are needed: /dev/shm is a mount point, it differs from the one that holds /tmp,
  // and it is writable. If both directories were on one file system, a message naming the wrong
  // file would still show the right mount point.
  if (MountPointOf("/dev/shm") != "/dev/shm" || MountPointOf("/dev/shm") == MountPointOf("/tmp") ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm as a file system of its own";
  CaseDir dir;                // the list, the temporary file
  CaseDir other("/dev/shm");  // the output file
  // The first entry goes to the output file and is much larger than a buffer, so the failing write
  // happens there while the temporary file is still empty.
  std::vector<Fixture> files = {File("files.bbs", HugeFirstEntry())};
  MakeFixtures(dir.path(), files);
  // The output file lies outside the case directory, so it is not among the fixtures and is
  // written directly. It has to exist with its 3000 bytes before the run starts, since the limit
  // of 2048 is meant to stop the first appended byte.
  WriteFile(other / "nodesc.txt", OldOutput());
  Result r = RunFilsift(dir.path(), RunSpec{.args = {"files.bbs", other / "nodesc.txt"}, .fsizeLimit = 2048});
  EXPECT_EQ(r.exitCode, 101) << Describe(r);
  // The path is used as it is and not with {DIR}, because that placeholder stands for the
  // directory of the list.
  std::string out = other / "nodesc.txt";
  // The mount point is looked up from the output directory and put into the expected line. The
  // {MOUNT} placeholder is avoided here, as the check is given only the path of the first
  // directory.
  ExpectStdout(r.out,
               Cat({Start(), kBlank,
                    {"", "FATAL ERROR:  run time error 101; drive " + MountPointOf(other.path()) +
                             " disk write error (disk full).",
                     "              program address = {ADDR}."},
                    ReportStart(),
                    {"Output file:  " + out,
                     "re:              (closed without error|error in closing \\(DOS error 101\\)); no records "
                     "written\\.",
                     "TempOut file: {DIR}/{TEMP}", "              closed without error; file size = 0 : deleted.",
                     "Shutdown completed."}}),
               dir.path());
  ExpectFiles(dir.path(), files, {});
  // The failed append must leave the old content byte for byte. This file is checked by hand
  // because the call above looks at the first directory only.
  EXPECT_EQ(ReadFile(out), OldOutput());
}

// A file written out only when the pass closes it: the disk-full header names
// the file system of the file being closed, not of the last entry's file.
TEST(ProgramRuns, DiskFullAtCloseNamesTheClosedFilesMount) {
  // The condition is the same as in the test before, and for the same reason: the message can
  // prove something only if the two files lie on different file systems.
  if (MountPointOf("/dev/shm") != "/dev/shm" || MountPointOf("/dev/shm") == MountPointOf("/tmp") ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm as a file system of its own";
  CaseDir dir;                // the list, the temporary file
  CaseDir other("/dev/shm");  // the output file
  Lines lines;
  // A row takes 71 bytes, so thirty of them make 2130 bytes. That is above the limit of 1024 but
  // little enough to stay in the buffer until the file is closed, which moves the error out of the
  // loop.
  for (int i = 0; i < 30; ++i) lines.push_back(Row("NODESC" + std::to_string(i) + ".ZIP", kPhrase));
  // The row takes 59 bytes and fits under the limit, so the temporary file itself closes without
  // an error. Its directory is on the other file system, so a program that remembered the last
  // file written to would name the wrong mount point.
  lines.push_back(kAlpha);  // the last entry goes to the temporary file
  std::vector<Fixture> files = {File("files.bbs", Crlf(lines))};
  MakeFixtures(dir.path(), files);
  std::string out = other / "nodesc.txt";
  // The output file does not exist at the start, unlike in the test before. The expected text
  // therefore contains the creation lines.
  Result r = RunFilsift(dir.path(), RunSpec{.args = {"files.bbs", out}, .fsizeLimit = 1024});
  EXPECT_EQ(r.exitCode, 101) << Describe(r);
  // ReportStart is not used because the list is already closed here and its line in the report
  // reads differently. The output file counts as closed too, although closing it failed, and it is
  // not empty, so the report asks to check for the last record.
  ExpectStdout(r.out,
               Cat({Start(), Created(out), kBlank,
                    {"", "FATAL ERROR:  run time error 101; drive " + MountPointOf(other.path()) +
                             " disk write error (disk full).",
                     "              program address = {ADDR}.",
                     // The pass had closed the list before the output.
                     "", "Attempting to close all open files and shut down . . .",
                     "Input file:   {DIR}/files.bbs", "              never opened or already closed.",
                     "Output file:  " + out,
                     "              never opened or already closed; check for last record written.",
                     "TempOut file: {DIR}/{TEMP}",
                     "              closed without error; deleted, the input list is unchanged.",
                     "Shutdown completed."}}),
               dir.path());
  // The pass got as far as closing its files but did not replace the list. The original must still
  // be there, since the output file is incomplete and entries would otherwise be lost.
  ExpectFiles(dir.path(), files, {Unchanged("files.bbs")});
  // The system writes the part that fits and refuses the rest, so the file ends exactly at the
  // limit, in the middle of an entry. The incomplete file is left in place and not deleted.
  EXPECT_EQ(ReadFile(out).size(), 1024u);
}

// The unanswered question after an abnormal batch result: about 6 seconds,
// the two notice lines, about 4 seconds more, then the run goes on. Slow, so
// it is tested once.
TEST(ProgramRuns, BatchQuestionTimesOut) {
  // The directory uses the default place and is made here because RunCase expects the caller to
  // own it.
  CaseDir dir;
  // The script ends with code 3, and the program treats that as abnormal and asks. Only ALPHA has
  // a description, so the script runs once and the question comes once. The final code stays 0,
  // because a script that ran and failed is not the same as one that could not be started. The
  // time limit of 40 seconds leaves ample room above the upper bound below, so a slow run is
  // reported with its time and not cut off.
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
  // The two waits add up to about 10 seconds. The lower bound fails if either of them is missing,
  // as 6 or 4 seconds alone stay below 8.
  EXPECT_GT(r.seconds, 8.0);
  // The upper bound is generous because a loaded machine may be late, but it still tells one round
  // of waiting from two.
  EXPECT_LT(r.seconds, 20.0);
}

// A generated list that mixes every layout: each line read is written once,
// to the file of its entry, in order, with CR LF.
struct Generated {
  // The first string is the raw list with mixed line ends. The other two are the expected files
  // after the run, in which each line ends with CR LF.
  std::string input, list, out;
  // The counts are kept while the list is generated, so the expected totals do not come from a
  // second reading of the text with rules of its own.
  int entries = 0, noDesc = 0, desc = 0;
};

// Input and expected files grow from the same calls, line by line, so they agree whatever the
// generator draws. The fixed seed makes a failure repeatable. The main rule to keep is that each
// head line is one by the rules of the program: after a blank line or at the start it may be
// anything, otherwise it must not be blank, begin with a space or contain a bar.
Generated GenerateMixedList(unsigned seed, int count) {
  std::mt19937 rng(seed);
  // This gives a value from 0 to n - 1, so n must not be 0. The conversion to unsigned keeps the
  // remainder from being computed with a negative number.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The characters leave out the bar, CR, LF and Ctrl-Z. Each of those has a meaning in the list
  // format and would change the structure behind the back of the generator. A bar is added
  // explicitly where it is wanted.
  auto text = [&](size_t len) {
    // Letters, punctuation, tab, 8-bit codes, and a NUL.
    static const std::string chars =
        std::string("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?()[]$&*#\t") +
        "\xE4\xF6\xFC\x80\xFF" + std::string(1, '\0');
    std::string t;
    // A length of 0 gives an empty string, which several callers allow. They always put a space, a
    // bar or a head line in front, so no blank line can arise by accident.
    for (size_t i = 0; i < len; ++i) t += chars[rng() % chars.size()];
    return t;
  };
  // The longest name has 10 characters, such as "F99999.ZIP". Even with a leading space or bar it
  // fits the name field, so Row keeps the description in column 34.
  auto name = [&]() {
    std::string n = "F" + std::to_string(rng() % 100000) + "." + (pick(2) ? "ZIP" : "ARJ");
    return n;
  };
  Generated g;
  // The previous line end is needed to avoid a false CR LF pair, and the last line to decide at
  // the end whether its line end may be removed. The initial value stands for a clean start, so a
  // blank first line may end in any way.
  std::string prevEnd = "\r\n", lastLine;
  // Each line is written once to the raw input with a random line end and once, without it, to the
  // expected lines of its file. Keeping both in one place ensures that the expected order follows
  // the order of the input.
  auto emit = [&](const std::string& line, Lines& into) {
    std::string end;
    switch (pick(3)) {
      case 0: end = "\r\n"; break;
      case 1: end = "\r"; break;
      default: end = "\n"; break;
    }
    // A CR and the LF of a following blank line would read as one line end.
    if (line.empty() && prevEnd == "\r" && end == "\n") end = "\r\n";
    g.input += line + end;
    prevEnd = end;
    lastLine = line;
    into.push_back(line);
  };
  Lines listLines, outLines;
  // The value tells whether the next head line may take an unusual form. It is true after an entry
  // that was closed by a blank line.
  bool afterBlank = true;   // at the start, any line is a head line
  // A blank head line that is not closed by a second blank line stays open. A following line that
  // is blank, begins with a space or contains a bar would be taken as part of that entry, and the
  // counts would no longer agree.
  bool needPlain = false;   // a lone blank head line must be followed by a plain line
  for (int i = 0; i < count; ++i) {
    // About a third of the entries lack a description, so both files receive many entries in
    // changing order.
    bool lacks = pick(3) == 0;
    Lines entry;
    // Values 0, 1 and 2 select a blank head line, one with a leading space and one with a leading
    // bar; the rest give a plain head line. Where the unusual forms are not allowed, the fixed 5
    // selects the plain form.
    int special = afterBlank && !needPlain ? pick(6) : 5;
    bool blankHead = false;
    if (special == 0) {
      // A blank line as a head line of its own: described in phrase mode.
      blankHead = true;
      // The earlier draw is overruled, since a blank line cannot contain the phrase. Left alone, a
      // third of these entries would be expected in the wrong file.
      lacks = false;
      entry.push_back("");
      // With the second blank line the entry is complete and the next head line is free again.
      // Without it, the entry is a single blank line.
      if (pick(2)) entry.push_back("");  // the blank that ends it
    } else {
      std::string head;
      std::string lead = special == 1 ? " " : "";
      std::string nm = lead + name();
      if (special == 2) nm = "|" + nm;  // "|" in a head line after a blank line
      if (lacks) {
        // Half of these lines have more text directly behind the phrase. They still count as
        // lacking a description, because only the beginning of the description area is compared.
        head = Row(nm, kPhrase) + (pick(2) ? "" : text(static_cast<size_t>(pick(60))));
      } else {
        // The described head lines concentrate on near misses: the phrase in column 33 or 35, a
        // small first letter, a line that ends before the area, and one with 80 to 179 characters
        // of description. Each of them must stay in the list.
        switch (pick(6)) {
          case 0: head = Row(nm, text(static_cast<size_t>(1 + pick(40)))); break;
          case 1: head = Pad(nm, 32) + kPhrase; break;             // one column early
          case 2: head = Pad(nm, 34) + kPhrase; break;             // one column late
          case 3: head = Row(nm, "d" + kPhrase.substr(1)); break;  // small d
          case 4: head = nm; break;                                // ends before column 34
          default: head = Row(nm, text(static_cast<size_t>(80 + pick(100)))); break;  // long line
        }
        // Tabs are fine; a "|" would make a non-leading head a continuation line.
        for (auto& ch : head)
          if (ch == '|' && special != 2) ch = '!';
        // A leading space would turn the line into a continuation of the entry before it. The
        // leading-space form is exempt because it is drawn only where a head line may begin that
        // way.
        if (special != 1 && head[0] == ' ') head[0] = '_';
      }
      entry.push_back(head);
      // An entry gets up to three further lines. Each kind below either begins with a space or
      // contains a bar, which makes it a continuation. The kind made of spaces only matters most:
      // such a line looks empty but is not, so it must not end the entry.
      int more = pick(4);
      for (int k = 0; k < more; ++k) {
        switch (pick(4)) {
          case 0: entry.push_back(" " + text(static_cast<size_t>(pick(70)))); break;
          case 1: entry.push_back(std::string(31, ' ') + "| " + text(static_cast<size_t>(pick(46)))); break;
          case 2: entry.push_back(text(static_cast<size_t>(pick(20))) + "|" + text(static_cast<size_t>(pick(90)))); break;
          default: entry.push_back(std::string(static_cast<size_t>(1 + pick(5)), ' ')); break;
        }
      }
      // A continuation that lost its marker would become a head line.
      for (auto& l : entry)
        if (&l != &entry.front() && l.find('|') == std::string::npos && (l.empty() || l[0] != ' '))
          l = " " + l;
      // The blank line belongs to the entry it ends and goes into the same file, so it is added to
      // the entry and not emitted separately.
      if (pick(2)) entry.push_back("");  // WildCat: a blank line ends the entry
    }
    // For an ordinary entry the last line decides. For a blank head line that would be wrong, as
    // its only line is empty without closing anything, so the number of lines decides instead.
    bool endsBlank = !blankHead ? entry.back().empty() : entry.size() == 2;
    needPlain = blankHead && entry.size() == 1;
    afterBlank = endsBlank;
    if (needPlain) afterBlank = false;
    ++g.entries;
    (lacks ? g.noDesc : g.desc) += 1;
    // The lines go out only after the whole entry is built, because all of them have to follow the
    // head line into one file.
    for (const auto& l : entry) emit(l, lacks ? outLines : listLines);
  }
  // The last line may go without a line end, unless it is a blank line.
  if (seed % 2 == 1 && !lastLine.empty()) g.input.erase(g.input.size() - prevEnd.size());
  g.list = Crlf(listLines);
  g.out = Crlf(outLines);
  return g;
}

TEST(ProgramRuns, EveryLineIsWrittenOnceInOrder) {
  // Three different lists make it likelier that rare combinations occur, and the seed in the trace
  // says which one to generate again.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // With 3000 entries the list fills more than one buffer, so lines and line ends also fall on
    // buffer borders.
    Generated g = GenerateMixedList(seed, 3000);
    CaseDir dir;
    std::vector<Fixture> files = {File("files.bbs", g.input)};
    MakeFixtures(dir.path(), files);
    Result r = RunFilsift(dir.path(), RunSpec{.args = {"files.bbs", "nodesc.txt"}});
    // Code 0 requires entries of both kinds, which a list of this size provides.
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(g.entries, g.noDesc, g.desc), kDone}),
                 dir.path());
    // Comparing both complete files shows at once that no line was lost, doubled, reordered or put
    // into the wrong file.
    ExpectFiles(dir.path(), files, {Is("files.bbs", g.list), Is("nodesc.txt", g.out)});
  }
}

TEST(ProgramRuns, LargeListIsQuick) {
  Lines lines, list, out;
  for (int i = 0; i < 200000; ++i) {
    // Entries 3, 10, 17 and so on lack a description, so the target file changes often and writing
    // cannot stay with one file for long.
    bool lacks = i % 7 == 3;
    std::string head = Row("F" + std::to_string(i) + ".ZIP", lacks ? kPhrase : "A described file");
    // Odd entries get a continuation line and even ones a blank line that ends them. Each entry
    // thus has two lines, which makes 400,000 in all, and both ways of ending an entry are
    // covered.
    Lines entry = {head, i % 2 ? std::string(31, ' ') + "| more text" : ""};
    for (const auto& l : entry) {
      lines.push_back(l);
      (lacks ? out : list).push_back(l);
    }
  }
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", Crlf(lines))};
  MakeFixtures(dir.path(), files);
  // The time limit is three times the bound below. A run that is too slow can then still finish
  // and be reported with its time and its results, while one that hangs is stopped.
  Result r = RunFilsift(dir.path(), RunSpec{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 30000});
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  // Work that grows with the square of the list size, such as reading from the start for each
  // entry, would show here, although small lists hide it.
  EXPECT_LT(r.seconds, 10.0);
  // Each full group of seven has one such entry, and a rest of more than 3 would add another. For
  // 200,000 that is 28,571 groups with a rest of 3; the last three entries have remainders 0, 1
  // and 2, so nothing is added and 171,429 entries are described.
  int noDesc = 200000 / 7 + (200000 % 7 > 3 ? 1 : 0);
  ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(200000, noDesc, 200000 - noDesc), kDone}),
               dir.path());
  ExpectFiles(dir.path(), files, {Is("files.bbs", Crlf(list)), Is("nodesc.txt", Crlf(out))});
}

}  // namespace
}  // namespace filsift::test
