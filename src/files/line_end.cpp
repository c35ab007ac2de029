/*
 * Judges a late line end from at most two bytes, keeping no state.
 */
#include "files/line_end.h"

namespace filsift {

LateLineEnd MatchLateLineEnd(LineEndDue due, const char* bytes, size_t n) {
  LateLineEnd late;
  if (bytes[0] == '\n') {
    late.taken = 1;
  } else if (bytes[0] == '\r' && due == LineEndDue::kAny) {
    late.taken = 1;
    // Whether an LF follows can't be seen yet.
    if (n == 1) late.due = LineEndDue::kLf;
    else if (bytes[1] == '\n') late.taken = 2;
  } else if (due == LineEndDue::kAny) {
    late.textAppended = true;
  }
  // With kLf due, "X" leaves the defaults: 0 taken, nothing due.
  return late;
}

}  // namespace filsift
