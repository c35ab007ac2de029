#include "files/line_end.h"

#include <gtest/gtest.h>

#include <string>

namespace filsift {
namespace {

// What a line that ended at the physical end of the file still waited for,
// the bytes that stand after it now, and what the reader makes of them.
TEST(LateLineEnd, TakesOnlyTheLinesOwnLineEnd) {
  struct Case {
    const char* what;
    LineEndDue due;
    std::string bytes;
    size_t taken;
    LineEndDue stillDue;
    bool textAppended;
  };
  const LineEndDue any = LineEndDue::kAny, lf = LineEndDue::kLf, none = LineEndDue::kNone;
  const Case cases[] = {
      {"no line end yet, then CR LF", any, "\r\nX", 2, none, false},
      {"no line end yet, then LF", any, "\nX", 1, none, false},
      {"no line end yet, then CR and more", any, "\rX", 1, none, false},
      {"no line end yet, then CR alone so far", any, "\r", 1, lf, false},
      {"no line end yet, then text", any, "MORE", 0, none, true},
      {"after a CR, then its LF", lf, "\nX", 1, none, false},
      {"after a CR, then another CR: a blank line", lf, "\r\n", 0, none, false},
      {"after a CR, then text", lf, "X", 0, none, false},
  };
  for (const Case& c : cases) {
    const LateLineEnd late = MatchLateLineEnd(c.due, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(late.taken, c.taken) << c.what;
    EXPECT_EQ(late.due, c.stillDue) << c.what;
    EXPECT_EQ(late.textAppended, c.textAppended) << c.what;
  }
}

}  // namespace
}  // namespace filsift
