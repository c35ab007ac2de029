// The program run unattended, with no controlling terminal (cron, CI): the
// batch question that nobody can answer costs no time and writes the lines
// of an unanswered question, and text from the list reaches the log, and the
// batch, byte for byte. Each case is a real run of the built program in a
// directory of its own, without a terminal.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

// The case tables name only the fields a case needs and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace filsift::test {
namespace {

// What a run without a terminal may take at most, however many questions it
// asked: the runs of the batch themselves, no waiting.
constexpr double kUnattendedSeconds = 2.0;

// The lines of one unanswered question, exactly as when its time runs out.
const Lines kUnanswered = {"", "ERROR:  return code from batch file was abnormal.  Abort program? (Y/N) ", "",
                           "Time for answer has expired - continuing program in case it is unattended.",
                           "If you still need to halt program, enter ^C.", ""};

// `count` described entries, then one without description.
std::vector<std::string> DescribedRows(int count) {
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) rows.push_back(Row("F" + std::to_string(i) + ".ZIP", "A described file"));
  return rows;
}

Lines Repeated(const Lines& block, int times) {
  Lines all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), block.begin(), block.end());
  return all;
}

// Names that would act on a terminal: a title change (OSC), a colour and a
// cursor move (CSI, 7-bit and 8-bit), a bell, a backspace and DEL.
const std::string kTitle = "\x1b]2;OWNED\x07";
const std::string kColour = "A\x1b[31mB.ZIP";
const std::string kEightBit = "\x9b" "2J\x08\x7f.ZIP";
const std::string kControlList =
    Crlf({Row(kTitle, "Sets the title"), "", Row(kColour, "Colours the screen"), "", kBeta, "",
          Row(kEightBit, "Clears the screen")});
const std::string kControlKept =
    Crlf({Row(kTitle, "Sets the title"), "", Row(kColour, "Colours the screen"), "",
          Row(kEightBit, "Clears the screen")});

std::string Described50() {
  std::vector<std::string> rows = DescribedRows(50);
  rows.push_back(kBeta);
  return Crlf(rows);
}

const Case kUnattended[] = {
    {.name = "fifty_failing_batches_wait_for_nobody",
     .files = {File("files.bbs", Described50()), File("fail.sh", "exit 3\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=fail.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/fail.sh"), Created(), kBlank, Repeated(kUnanswered, 50), Totals(51, 1, 50), kDone}),
     .after = {Is("files.bbs", Crlf(DescribedRows(50))), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "killed_batch_asks_and_goes_on",
     .files = {File("files.bbs", kThree), File("die.sh", "kill -9 $$\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=die.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/die.sh"), Created(), kBlank, kUnanswered, kUnanswered, Totals(3, 1, 2), kDone}),
     .after = {Is("files.bbs", Crlf({kAlpha, kGamma})), Is("nodesc.txt", Crlf({kBeta}))}},
    {.name = "control_characters_of_names_reach_the_log_as_they_stand",
     .files = {File("files.bbs", kControlList), File("move.sh", "exit 0\n")},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "{DIR}/nosuch"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank,
                 {"ERROR:  batch file not excuted on file name \"" + kTitle + "\".",
                  "ERROR:  batch file not excuted on file name \"" + kColour + "\".",
                  "ERROR:  batch file not excuted on file name \"" + kEightBit + "\"."},
                 Totals(4, 1, 3), kDone}),
     .exit = 253,
     .after = {Is("files.bbs", kControlKept), Is("nodesc.txt", Crlf({kBeta, ""}))},
     .notEmulated = kVforkIsAFork},
    {.name = "batch_gets_names_with_control_characters_as_they_stand",
     .files = {File("files.bbs", kControlList), File("move.sh", kShRecorder)},
     .run = {.args = {"files.bbs", "nodesc.txt", "=move.sh"}, .env = {{"COMSPEC", "/bin/sh"}}},
     .out = Cat({Start("{DIR}/move.sh"), Created(), kBlank, Totals(4, 1, 3), kDone}),
     .after = {Is("files.bbs", kControlKept), Is("nodesc.txt", Crlf({kBeta, ""})),
               Is("log", ShLog({kTitle, kColour, kEightBit}, "{DIR}/move.sh"))}},
};

class UnattendedTest : public ::testing::TestWithParam<Case> {};

TEST_P(UnattendedTest, NoWaitingAndTheBytesAsTheyStand) {
  if (NotUnderThisEmulator(GetParam())) GTEST_SKIP() << GetParam().notEmulated;
  CaseDir dir;
  Result r = RunCase(GetParam(), dir);
  EXPECT_LT(r.seconds, kUnattendedSeconds) << Describe(r);
  RecordProperty("seconds", std::to_string(r.seconds));
}

INSTANTIATE_TEST_SUITE_P(Unattended, UnattendedTest, ::testing::ValuesIn(kUnattended), CaseName);

// The waiting alone: fifty failing batch runs take no longer than fifty
// that succeed, beyond what the noise of starting a hundred processes can
// explain. A single wait, a tone or the delay calibration (a second) would
// show. The quickest of three runs each, so that a busy machine does not
// decide.
TEST(UnattendedWaiting, FiftyFailingBatchesAddWellUnderASecond) {
  const Case& failing = kUnattended[0];
  Case succeeding{.name = "fifty_succeeding_batches",
                  .files = {File("files.bbs", Described50()), File("fail.sh", "exit 0\n")},
                  .run = failing.run,
                  .out = Cat({Start("{DIR}/fail.sh"), Created(), kBlank, Totals(51, 1, 50), kDone}),
                  .after = failing.after};
  auto quickest = [](const Case& c) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      CaseDir dir;
      best = std::min(best, RunCase(c, dir).seconds);
    }
    return best;
  };
  double withFailures = quickest(failing), without = quickest(succeeding);
  RecordProperty("waiting_seconds", std::to_string(withFailures - without));
  EXPECT_LT(withFailures - without, 0.3) << withFailures << " s with failures, " << without << " s without";
}

}  // namespace
}  // namespace filsift::test
