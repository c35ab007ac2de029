// The rule for a line end that arrives late: the last line was read up to
// the physical end of the file, and the file has grown since.
#pragma once

#include <cstddef>

#include "files/textfile.h"

namespace filsift {

struct LateLineEnd {
  size_t taken = 0;                      // bytes that are the line's own line end
  LineEndDue due = LineEndDue::kNone;    // what is still due after them
  bool textAppended = false;             // text, not a line end, followed the line
};

// Given what the line waited for (`due`, not kNone) and the first bytes the
// file holds after it now (`n` of them, at least one): a line end that
// stands there is that line's own, written with it already; text that
// stands there instead was appended to that line. An LF is taken after any
// line; a CR, and an LF after it, only after a line that had no line end.
LateLineEnd MatchLateLineEnd(LineEndDue due, const char* bytes, size_t n);

}  // namespace filsift
