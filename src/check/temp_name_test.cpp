/*
 * Checks naming and stepping against fixed tables, then chains the two as a run does when its
 * names are taken.
 */
#include "check/temp_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace filsift {
namespace {

// States 4294 and 4295 straddle the first change of number, as 2^32 / 1000000 is about 4294.97;
// the highest state must still give six digits.
TEST(TempName, SixDigitsFromTheState) {
  struct Case {
    std::string dir;
    uint32_t state;
    std::string want;
  } cases[] = {
      // N = floor(state * 1000000 / 2^32); 20233591 is the first state for 4711.
      {"/srv/bbs/", 20233591u, "/srv/bbs/TF004711.{$}"},
      {"/srv/bbs/", 20233590u, "/srv/bbs/TF004710.{$}"},
      {"/", 0u, "/TF000000.{$}"},
      {"/", 4294u, "/TF000000.{$}"},
      {"/", 4295u, "/TF000001.{$}"},
      {"/", 4294963002u, "/TF999999.{$}"},
      {"/", 0xFFFFFFFFu, "/TF999999.{$}"},
      {"/", 0x80000000u, "/TF500000.{$}"},
      {"/My Lists\\x:y/", 20233591u, "/My Lists\\x:y/TF004711.{$}"},
  };
  for (const Case& c : cases) EXPECT_EQ(TempNameFor(c.dir, c.state), c.want) << c.state;
}

TEST(TempName, GeneratorSteps) {
  struct Case {
    uint32_t state;
    uint32_t want;
  } cases[] = {
      {0u, 1u},
      {1u, 134775814u},
      {0x12345678u, 3411775577u},
      {0xFFFFFFFFu, 4160191484u},  // wraps modulo 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(AdvanceTempSeed(c.state), c.want) << c.state;

  // The names a run goes through when each one is taken: advance, then name.
  uint32_t state = 0;
  std::string names;
  for (int i = 0; i < 4; ++i) {
    // Advancing comes first, so the starting state 0 gives no name itself. State 1 still scales to
    // 000000; the next, 134775814, scales to about 31379.9 and is cut to 031379.
    state = AdvanceTempSeed(state);
    names += TempNameFor("/l/", state) + " ";
  }
  EXPECT_EQ(names, "/l/TF000000.{$} /l/TF031379.{$} /l/TF861048.{$} /l/TF202580.{$} ");
}

}  // namespace
}  // namespace filsift
