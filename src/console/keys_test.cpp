/*
 * Feeds the key decoder made-up bytes at made-up times and checks what a reader of the keyboard
 * would get. Most of it is a table: each case's arrivals run through one decoder, and the
 * resulting keystrokes are flattened into reader codes and compared with the expected list.
 * Separate tests cover what such a list cannot show: the deadline, a flush in mid-sequence and the
 * first code of hand-made keystrokes.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

namespace filsift {
namespace {

// Bytes arriving at a time; no bytes is a look at the keyboard that finds
// nothing new.
struct Arrival {
  // Handed to the decoder as its current time, so waits are simulated and nothing sleeps.
  int64_t ms;
  std::string bytes;
};

struct DecodeCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<int> codes;  // what the key reader hands out, one per call
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }  // a case shows as its name

// The codes a reader gets: the first code, then the scan code of an
// extended key.
std::vector<int> Decode(const std::vector<Arrival>& arrivals) {
  KeyDecoder d;
  std::vector<KeyStroke> keys;
  // The decoder lives across all arrivals, so a sequence split between them can still join.
  // Whatever is pending after the last arrival yields no code.
  for (const Arrival& a : arrivals) {
    if (a.bytes.empty()) DecodeKeyTimeout(d, a.ms, keys);
    else DecodeKeyBytes(d, a.bytes, a.ms, keys);
  }
  std::vector<int> codes;
  for (KeyStroke k : keys) {
    codes.push_back(FirstKeyCode(k));
    // A scan code follows only when the reader's first code is 0. Ctrl-Break (0, 0) gives 3 and so
    // stays a single entry.
    if (codes.back() == 0) codes.push_back(k.scan);
  }
  return codes;
}

// Must stay above kCases, whose entries are built from it at run time in order of definition.
// Being a std::string, it also lets the cases join literals with +.
const std::string E = "\x1b";

// The wait is inclusive: an ESC at 0 is still pending at 49 and becomes 27 at 50. Once it is
// decided, a late "[A" is two plain characters. The NUL case needs a counted string, since "\0" as
// a literal would make an empty one, which means a timeout look.
const DecodeCase kCases[] = {
    {"letter", {{0, "a"}}, {'a'}},
    {"enter_is_13", {{0, "\r"}}, {13}},
    {"ctrl_c_is_3", {{0, "\x03"}}, {3}},
    {"backspace_del_is_8", {{0, "\x7f"}}, {8}},
    {"e0_typed_as_character", {{0, "\xe0"}}, {224}},
    {"nul_is_0_then_3", {{0, std::string(1, '\0')}}, {0, 3}},
    {"lone_escape_after_wait", {{0, E}, {49, ""}, {50, ""}}, {27}},
    {"escape_not_before_wait", {{0, E}, {49, ""}}, {}},
    {"escape_then_letter", {{0, E + "y"}}, {27, 'y'}},
    {"two_escapes", {{0, E + E}, {100, ""}}, {27, 27}},
    {"f1_ss3", {{0, E + "OP"}}, {0, 59}},
    {"f4_ss3", {{0, E + "OS"}}, {0, 62}},
    {"f1_vt", {{0, E + "[11~"}}, {0, 59}},
    {"f5", {{0, E + "[15~"}}, {0, 63}},
    {"f6", {{0, E + "[17~"}}, {0, 64}},
    {"f10", {{0, E + "[21~"}}, {0, 68}},
    {"f11", {{0, E + "[23~"}}, {0, 133}},
    {"f12", {{0, E + "[24~"}}, {0, 134}},
    {"f1_linux_console", {{0, E + "[[A"}}, {0, 59}},
    {"f5_linux_console", {{0, E + "[[E"}}, {0, 63}},
    {"up", {{0, E + "[A"}}, {0, 72}},
    {"down_application_mode", {{0, E + "OB"}}, {0, 80}},
    {"right", {{0, E + "[C"}}, {0, 77}},
    {"left", {{0, E + "[D"}}, {0, 75}},
    {"home_xterm", {{0, E + "[H"}}, {0, 71}},
    {"home_vt", {{0, E + "[1~"}}, {0, 71}},
    {"end_xterm", {{0, E + "OF"}}, {0, 79}},
    {"end_vt", {{0, E + "[4~"}}, {0, 79}},
    {"pgup", {{0, E + "[5~"}}, {0, 73}},
    {"pgdn", {{0, E + "[6~"}}, {0, 81}},
    {"ins", {{0, E + "[2~"}}, {0, 82}},
    {"del", {{0, E + "[3~"}}, {0, 83}},
    {"ctrl_up", {{0, E + "[1;5A"}}, {0, 141}},
    {"shift_up_is_up", {{0, E + "[1;2A"}}, {0, 72}},
    {"alt_left", {{0, E + "[1;3D"}}, {0, 155}},
    {"shift_f1", {{0, E + "[1;2P"}}, {0, 84}},
    {"ctrl_f5", {{0, E + "[15;5~"}}, {0, 98}},
    {"shift_tab", {{0, E + "[Z"}}, {0, 15}},
    {"keypad_enter_application_mode", {{0, E + "OM"}}, {13}},
    {"keypad_digit_application_mode", {{0, E + "Oq"}}, {'1'}},
    {"split_read_joins", {{0, E}, {20, "["}, {40, "A"}}, {0, 72}},
    {"split_read_after_wait", {{0, E}, {60, ""}, {70, "[A"}}, {27, '[', 'A'}},
    {"unknown_csi_swallowed", {{0, E + "[99~x"}}, {'x'}},
    {"focus_report_swallowed", {{0, E + "[I" + E + "[O"}}, {}},
    {"sgr_mouse_swallowed", {{0, E + "[<0;12;5M" + "q"}}, {'q'}},
    {"x10_mouse_swallowed", {{0, E + "[M !!z"}}, {'z'}},
    {"unfinished_csi_dropped_at_wait", {{0, E + "[1;"}, {100, ""}, {110, "b"}}, {'b'}},
    {"control_byte_ends_sequence", {{0, E + "[1\x03"}}, {3}},
    {"overlong_sequence_swallowed",
     {{0, E + "[" + std::string(60, '1') + "~" + "w"}}, {'w'}},
    {"keys_around_a_sequence", {{0, "a" + E + "[B" + "b"}}, {'a', 0, 80, 'b'}},
};

class KeyDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecodeTest, GivesThePcCodes) {
  EXPECT_EQ(Decode(GetParam().arrivals), GetParam().codes);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecodeTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(KeyDecoder, DeadlineFollowsTheLastByte) {
  KeyDecoder d;
  std::vector<KeyStroke> keys;
  EXPECT_EQ(KeyDecoderDeadline(d), -1);
  DecodeKeyBytes(d, E, 100, keys);
  // 100 + kEscapeWaitMs; the "[" at 130 then moves it to 180.
  EXPECT_EQ(KeyDecoderDeadline(d), 150);
  DecodeKeyBytes(d, "[", 130, keys);
  EXPECT_EQ(KeyDecoderDeadline(d), 180);
  DecodeKeyBytes(d, "A", 140, keys);
  EXPECT_EQ(KeyDecoderDeadline(d), -1);
}

TEST(KeyDecoder, SequenceBegunBeforeFlushIsDropped) {
  KeyDecoder d;
  std::vector<KeyStroke> keys;
  DecodeKeyBytes(d, E + "[1", 0, keys);
  DecoderDropPending(d);
  // Completes ESC [ 1 5 ~, which would be F5 (0, 63) without the flush; the x after it must
  // survive.
  DecodeKeyBytes(d, "5~x", 10, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, 'x');

  // A lone Escape pending at the flush is dropped as well.
  keys.clear();
  DecodeKeyBytes(d, E, 20, keys);
  DecoderDropPending(d);
  // Well past the deadline of 20 + 50 = 70, when an unflushed ESC would come out as 27.
  DecodeKeyTimeout(d, 100, keys);
  EXPECT_TRUE(keys.empty());
}

TEST(KeyDecoder, FirstCodeOfPcKeystrokes) {
  EXPECT_EQ(FirstKeyCode({'a', 0x1E}), 'a');
  EXPECT_EQ(FirstKeyCode({3, 0x2E}), 3);      // Ctrl-C
  EXPECT_EQ(FirstKeyCode({0, 0}), 3);         // Ctrl-Break
  EXPECT_EQ(FirstKeyCode({0, 59}), 0);        // F1
  // E0h counts as an extended key only with a nonzero scan code.
  EXPECT_EQ(FirstKeyCode({0xE0, 72}), 0);     // enhanced cursor block
  EXPECT_EQ(FirstKeyCode({0xE0, 0}), 224);    // E0h typed as a code
}

}  // namespace
}  // namespace filsift
