// The program as a whole, its check pass: the exit codes and what the pass
// leaves in the files, each case a real run of the built program in a
// directory of its own.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

// The case tables name only the fields a case needs and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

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
// Each row of the table becomes a test of its own, named through CaseName. GoogleTest takes only
// letters, digits and underscores in such names and wants them unique, so a new case needs a name
// of that form.
INSTANTIATE_TEST_SUITE_P(Pass, ProgramTest, ::testing::ValuesIn(kPass), CaseName);

// Needs two runs in one directory, while a table case describes a single launch. The first run
// moves the only entry and leaves the notice as the whole list; the second has to take that notice
// for a list without file names and not for an entry.
TEST(ProgramRuns, SecondRunStopsOnTheNotice) {
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", Crlf({kBeta}))};
  MakeFixtures(dir.path(), files);
  // Both runs get the same arguments, as if the operator had repeated the command.
  Launch run{.args = {"files.bbs", "nodesc.txt"}};
  Result first = RunFilsift(dir.path(), run);
  EXPECT_EQ(first.exitCode, 252) << Describe(first);
  ExpectStdout(first.out, Cat({Start(), Created(), kBlank, Totals(1, 1, 0), {kNotice}, kDone}), dir.path());
  // The second run proves nothing unless the notice is in the list by now, hence ASSERT here,
  // while the checks around it let the test go on.
  ASSERT_EQ(ReadFile(dir / "files.bbs"), Crlf({kNotice}));

  Result second = RunFilsift(dir.path(), run);
  // The exit code is 252 again, so only the messages tell the two endings apart: this run prints
  // no totals.
  EXPECT_EQ(second.exitCode, 252) << Describe(second);
  ExpectStdout(second.out,
               Cat({Start(), {"Input file \"{DIR}/files.bbs\" has no file names.", "FILSIFT has nothing to do!"}}),
               dir.path());
  // The moved entry stands in nodesc.txt once, which shows that the second run appended nothing.
  ExpectFiles(dir.path(), {}, {Is("files.bbs", Crlf({kNotice})), Is("nodesc.txt", Crlf({kBeta}))});
}

// A generated list that mixes every layout: each line read is written once,
// to the file of its entry, in order, with CR LF.
struct Generated {
  // `input` keeps the mixed line ends that the program has to read; `list` and `out` are the two
  // expected files with CR LF. `entries` is the sum of noDesc and desc, and the three together are
  // what Totals is given.
  std::string input, list, out;
  int entries = 0, noDesc = 0, desc = 0;
};

// Builds one entry at a time and passes its lines to emit, which writes them to the input and to
// one of the two expected files. Whether a line can begin an entry depends on the line before it,
// so afterBlank and needPlain carry that knowledge from one entry to the next. If either is wrong,
// the generator and the program disagree on where entries begin, and the test fails although the
// program did its work.
Generated GenerateMixedList(unsigned seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The characters include no CR, LF, Ctrl-Z or "|", so random text can neither split a line, end
  // the list early nor turn a head line into a continuation line. Characters added here have to
  // keep to that. The NUL is joined on as a string of length 1, because a literal would end at it.
  auto text = [&](size_t len) {
    // Letters, punctuation, tab, 8-bit codes, and a NUL.
    static const std::string chars =
        std::string("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?()[]$&*#\t") +
        "\xE4\xF6\xFC\x80\xFF" + std::string(1, '\0');
    std::string t;
    for (size_t i = 0; i < len; ++i) t += chars[rng() % chars.size()];
    return t;
  };
  // Numbers run from 0 to 99999 without leading zeros and may repeat; a repeated name is still
  // counted as an entry of its own.
  auto name = [&]() {
    std::string n = "F" + std::to_string(rng() % 100000) + "." + (pick(2) ? "ZIP" : "ARJ");
    return n;
  };
  Generated g;
  // Starting with CR LF lets a blank first line keep the end it draws, as no lone CR stands before
  // it.
  std::string prevEnd = "\r\n", lastLine;
  // Lines reach the input only through here, so prevEnd and lastLine describe its real tail.
  auto emit = [&](const std::string& line, Lines& into) {
    std::string end;
    // The three ends are equally likely. A blank line that draws CR after a CR can stay as it is,
    // since CR CR reads as two line ends; only LF would melt into the CR before it.
    switch (pick(3)) {
      case 0: end = "\r\n"; break;
      case 1: end = "\r"; break;
      default: end = "\n"; break;
    }
    // A CR and the LF of a following blank line would read as one line end.
    if (line.empty() && prevEnd == "\r" && end == "\n") end = "\r\n";
    g.input += line + end;
    prevEnd = end;
    // Needed after the loop, where the last line may lose its line end.
    lastLine = line;
    into.push_back(line);
  };
  // The expected lines are gathered without their ends, so that they can be given CR LF whatever
  // end each one had in the input.
  Lines listLines, outLines;
  bool afterBlank = true;   // at the start, any line is a head line
  bool needPlain = false;   // a lone blank head line must be followed by a plain line
  for (int i = 0; i < count; ++i) {
    bool lacks = pick(3) == 0;
    Lines entry;
    // 0 stands for a blank head line, 1 for a name led by a space, 2 for a name led by "|", and 3
    // to 5 for a plain one. The first three are head lines only at the start or after a blank
    // line. Elsewhere the program would read them as part of the entry before, so the value is
    // fixed at 5 there.
    int special = afterBlank && !needPlain ? pick(6) : 5;
    bool blankHead = false;
    if (special == 0) {
      // A blank line as a head line of its own: described in phrase mode.
      blankHead = true;
      // The line holds no phrase, so the entry counts as described and goes to the list whatever
      // was drawn above.
      lacks = false;
      entry.push_back("");
      // With a second blank line the entry is closed and any kind of head line may follow. Without
      // it the entry is still open, which needPlain records further down.
      if (pick(2)) entry.push_back("");  // the blank that ends it
    } else {
      std::string head;
      std::string lead = special == 1 ? " " : "";
      // A drawn name of F12.ZIP becomes " F12.ZIP" for 1 and, by the next line, "|F12.ZIP" for 2.
      std::string nm = lead + name();
      if (special == 2) nm = "|" + nm;  // "|" in a head line after a blank line
      if (lacks) {
        // Up to 59 more characters may follow the phrase, and the entry still lacks a description:
        // it is enough that the phrase stands at the start of the description.
        head = Row(nm, kPhrase) + (pick(2) ? "" : text(static_cast<size_t>(pick(60))));
      } else {
        // Six ways to count as described, three of them near misses. Row begins the description in
        // column 34; padding to 32 begins the phrase in column 33 and padding to 34 begins it in
        // column 35, and neither may be taken for the phrase. The third changes its first letter.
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
        if (special != 1 && head[0] == ' ') head[0] = '_';
      }
      entry.push_back(head);
      int more = pick(4);
      for (int k = 0; k < more; ++k) {
        // A leading space or a "|" marks a continuation line. The third kind has 0 to 19
        // characters before its "|", so the mark is not tied to column 32. The last kind is 1 to 5
        // spaces and nothing else: it is not a blank line and must not end the entry.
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
      if (pick(2)) entry.push_back("");  // WildCat: a blank line ends the entry
    }
    // A lone blank head line is an empty last line too, but it opens its entry instead of ending
    // it. That case is therefore told by the count, where 2 means that the closing blank line was
    // added.
    bool endsBlank = !blankHead ? entry.back().empty() : entry.size() == 2;
    // After a lone blank head line another blank would close the entry, and a line led by a space
    // or "|" would continue it. The next entry gets a plain head line, which starts an entry
    // wherever it stands.
    needPlain = blankHead && entry.size() == 1;
    afterBlank = endsBlank;
    if (needPlain) afterBlank = false;
    ++g.entries;
    (lacks ? g.noDesc : g.desc) += 1;
    // An entry goes to one file as a whole, so its continuation lines and its closing blank line
    // stay with its head line.
    for (const auto& l : entry) emit(l, lacks ? outLines : listLines);
  }
  // The last line may go without a line end, unless it is a blank line.
  if (seed % 2 == 1 && !lastLine.empty()) g.input.erase(g.input.size() - prevEnd.size());
  // Crlf ends the last line as well. An input that went without its last line end, as an odd seed
  // can give, is therefore expected back with one.
  g.list = Crlf(listLines);
  g.out = Crlf(outLines);
  return g;
}

// The generator supplies both the list and the answer, so a line that is lost, doubled, changed or
// out of order shows in the comparison of the files. Of the fixed seeds, 1 and 3 may drop the last
// line end and 2 keeps it.
TEST(ProgramRuns, EveryLineIsWrittenOnceInOrder) {
  for (unsigned seed : {1u, 2u, 3u}) {
    // Names the seed in a failure below, which is enough to generate the same list again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generated g = GenerateMixedList(seed, 3000);
    // Made anew for each seed, because Created() and the exact text of nodesc.txt depend on an
    // output file that does not exist yet.
    CaseDir dir;
    std::vector<Fixture> files = {File("files.bbs", g.input)};
    MakeFixtures(dir.path(), files);
    Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}});
    // 0 needs entries of both kinds: the table above expects 251 when all are described and the
    // output file is new, and 252 when none are.
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(g.entries, g.noDesc, g.desc), kDone}),
                 dir.path());
    ExpectFiles(dir.path(), files, {Is("files.bbs", g.list), Is("nodesc.txt", g.out)});
  }
}

// Guards the running time with a size at which work repeated over the whole list for each entry
// would show.
TEST(ProgramRuns, LargeListIsQuick) {
  Lines lines, list, out;
  for (int i = 0; i < 200000; ++i) {
    // Entries 3, 10, 17 and so on lack a description, a regular share from which the counts below
    // can be worked out.
    bool lacks = i % 7 == 3;
    std::string head = Row("F" + std::to_string(i) + ".ZIP", lacks ? kPhrase : "A described file");
    // Odd entries get a PCBoard continuation line, even ones the blank line that ends a WildCat
    // entry. Each entry thus has two lines, and the list 400000.
    Lines entry = {head, i % 2 ? std::string(31, ' ') + "| more text" : ""};
    for (const auto& l : entry) {
      lines.push_back(l);
      (lacks ? out : list).push_back(l);
    }
  }
  CaseDir dir;
  std::vector<Fixture> files = {File("files.bbs", Crlf(lines))};
  MakeFixtures(dir.path(), files);
  // The time allowed is three times the limit checked below, so a run that is merely slow can
  // still end and report its time.
  Result r = RunFilsift(dir.path(), Launch{.args = {"files.bbs", "nodesc.txt"}, .timeoutMs = 30000});
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  EXPECT_LT(r.seconds, 10.0);
  // Counts the i below 200000 with i % 7 == 3. There are 28571 full groups of seven with one each;
  // the 3 numbers left over have the remainders 0 to 2, so nothing is added. That leaves 171429
  // described entries.
  int noDesc = 200000 / 7 + (200000 % 7 > 3 ? 1 : 0);
  ExpectStdout(r.out, Cat({Start(), Created(), kBlank, Totals(200000, noDesc, 200000 - noDesc), kDone}),
               dir.path());
  ExpectFiles(dir.path(), files, {Is("files.bbs", Crlf(list)), Is("nodesc.txt", Crlf(out))});
}

}  // namespace
}  // namespace filsift::test
