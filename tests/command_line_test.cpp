// The program as a whole, its command line: the help, the command-line errors
// and the settings the words give, each case a real run of the built program
// in a directory of its own.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

// The case tables name only the fields a case needs and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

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
// The rows also fix the order of the checks. The words "a", "a", "0" end with 247, so the names
// are compared before the column is read; "nosuch.bbs", "b", "0" ends with 244, so the column is
// judged before the input is looked for. Number limits differ by notation: $FFFFFFFF fits 32 bits
// and fails only the range 1 to 80, while decimal 2147483648 is already no number. 65576 is 65536
// + 40, so a value cut to 16 bits would pass as column 40; the row expects a range error instead.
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
// Columns count from 1, so text after 39 characters starts at column 40: with "40" the X.ZIP line
// moves, and Y.ZIP, whose phrase starts one further on, stays. "$28" is 2 * 16 + 8 = 40 and must
// show as 40. In empty-area mode a line that ends before the column (D.ZIP) counts as empty and
// moves, but a tab in the area counts as text and keeps C.ZIP in the list. The 85-letter phrase is
// cut to 80 and still matches a description that goes on with "yyy", since only the start is
// compared.
INSTANTIATE_TEST_SUITE_P(Settings, ProgramTest, ::testing::ValuesIn(kSettings), CaseName);

// The output file named as the program's own standard output, a log file:
// by /dev/stdout, /proc/self/fd/1 or a path to the log, opened by the shell
// to write (">", where the messages would overwrite the moved entries) or to
// append (">>"). Refused before anything changes, with the same-file code.
TEST(OutputIsStandardOutput, RefusedBeforeAnythingChanges) {
  // Each pair is run through the shell, because the program's standard output has to be the very
  // file that the output word names. The exit code, the log's text and the list are then checked
  // together: the code alone would not show that the refusal came before the first write.
  struct Case {
    // The second word given to the program. "log.txt" is relative, so it means the log only
    // because the command first changes to the case directory. This local struct hides the Case
    // type of the tables above inside this test.
    const char* output;
    // Goes into the command without quotes, so that the shell reads it as an operator and not as a
    // word for the program.
    const char* redirect;
  } cases[] = {{"/dev/stdout", ">"}, {"/dev/stdout", ">>"}, {"/proc/self/fd/1", ">"}, {"log.txt", ">"},
               {"log.txt", ">>"}};
  for (const Case& c : cases) {
    // A new directory for each pair: the log and the list start from the same contents every time,
    // whatever the pair before did to them.
    CaseDir dir;
    // The log exists beforehand for both operators, but its text outlives the start of the run
    // only with ">>"; with ">" the shell empties the file before the program begins.
    MakeFixtures(dir.path(), {File("files.bbs", kThree), File("log.txt", "EARLIER LOG\r\n")});
    // For the first pair the program part reads: files.bbs /dev/stdout > log.txt </dev/null 2>&1.
    // The order matters: 2>&1 comes after the log is opened, so error messages land in the log too
    // and the search below finds the message on either stream. With "&&", a failed cd starts no
    // program and opens no log in the wrong directory.
    const std::string command = "cd '" + dir.path() + "' && " + ProgramCommand() + " files.bbs " + c.output + " " +
                                c.redirect + " log.txt </dev/null 2>&1";
    // This is a wait status and not the exit code, so it has to be taken apart with the macros
    // below. The call returns after the shell has ended, so the log can be read straight away.
    const int status = std::system(command.c_str());
    const std::string what = std::string(c.output) + " with " + c.redirect;
    // WEXITSTATUS has a meaning only after a normal exit, hence ASSERT here: a failure leaves the
    // whole test, and the remaining pairs are not run. The EXPECT checks below let the loop go on,
    // so "what" has to tell which pair failed.
    ASSERT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(WEXITSTATUS(status), 247) << what;
    const std::string log = ReadFile(dir / "log.txt");
    // The search stops before the name that follows the two spaces, because the pairs name the
    // output in three different ways.
    EXPECT_NE(log.find("Output and standard output cannot be the same:  "), std::string::npos) << what << "\n" << log;
    EXPECT_EQ(log.find(kBeta), std::string::npos) << what << ": an entry went into the log";
    // Compared as a whole: even one entry taken out of the list would show that the pass had begun
    // its replacement.
    EXPECT_EQ(ReadFile(dir / "files.bbs"), kThree) << what;
    // The std::string makes this a comparison of the characters; two const char* would compare
    // addresses.
    if (std::string(c.redirect) == ">>") {
      // rfind with position 0 can match only at the very start, so it gives 0 or npos. The old
      // line must still come first, with the new messages after it.
      EXPECT_EQ(log.rfind("EARLIER LOG\r\n", 0), 0u) << what;
    }
  }
}

}  // namespace
}  // namespace filsift::test
