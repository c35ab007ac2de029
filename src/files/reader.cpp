// The line reader: the read buffer, the scan for line ends, the end of the
// text, and text appended to the file while it is read.
#include <algorithm>
#include <cstring>

#include "files/file_state.h"
#include "files/line_end.h"
#include "files/line_stop.h"

namespace filsift {
namespace {

// The file grew after its last line was read up to the physical end: a line
// end that follows now is that line's own, written with it already. Text
// that follows instead was appended to that line.
void TakeLateLineEnd(FileState& f) {
  const LateLineEnd late = MatchLateLineEnd(f.lineEndDue, f.buffer.get() + f.start, f.end - f.start);
  f.start += late.taken;
  f.lineEndDue = late.due;
  if (late.textAppended) f.grewInsideLine = true;
}

// Reads the next block; at the physical end `end` stays 0. A later call reads
// again: text appended to the file meanwhile is read on.
int Fill(FileState& f) {
  int taken = TakeRunsOf(f);
  if (taken != 0) return taken;
  ForgetReadPages(f);
  do {
    f.bufferOffset += f.end;
    f.start = 0;
    f.end = 0;
    size_t got = 0;
    int rc = ReadSome(f.handle, f.buffer.get(), f.capacity, got);
    if (rc != 0) return rc;
    f.end = got;
    if (got > 0 && f.lineEndDue != LineEndDue::kNone) TakeLateLineEnd(f);
  } while (f.end > 0 && f.start == f.end);  // all of it was a late line end
  return 0;
}

// 1-based column of the last byte of text[0, n) that is not a space; 0 if none.
uint64_t LastNonSpace(const char* text, size_t n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// The read buffer is about to be read over while `line` may still be a view
// of it: what it holds of the line moves to the line's own copy.
void KeepLine(ListLine& line) {
  if (line.text.data() == line.held.data()) return;
  line.held.assign(line.text.substr(0, kLineHeldMax));
  line.text = line.held;
}

// The general reader: a line that goes on in the next block, the end of
// the text, a line end that the next block may complete. Kept out of line,
// so that the common case stays small where the copying loop takes it in.
__attribute__((noinline)) int ReadListLineAcross(FileState& f, ListLine& line) {
  line.asRead = false;
  line.text = {};
  line.held.clear();
  line.length = 0;
  line.lastNonSpace = 0;
  line.hasBar = false;
  line.offset = f.bufferOffset + f.start;
  f.rereadFrom = line.offset;
  int rc = CheckInput(f);
  if (rc != 0) return rc;
  for (;;) {
    if (f.start == f.end) {
      rc = Fill(f);
      if (rc != 0) return rc;
      if (f.end == 0) {
        // The physical end: the last line had no line end (yet).
        if (line.length > 0) f.lineEndDue = LineEndDue::kAny;
        return 0;
      }
      if (line.length == 0) f.rereadFrom = line.offset = f.bufferOffset + f.start;
    }
    const char* begin = f.buffer.get() + f.start;
    const char* limit = f.buffer.get() + f.end;
    const char* stop = FindLineStop(begin, limit, line.hasBar);
    size_t n = static_cast<size_t>(stop - begin);
    if (n > 0) {
      if (line.length == 0) {
        line.text = std::string_view(begin, n);
      } else {
        // The line began in an earlier block and is held already.
        if (line.held.size() < kLineHeldMax)
          line.held.append(begin, std::min(n, kLineHeldMax - line.held.size()));
        line.text = line.held;
      }
      const uint64_t last = LastNonSpace(begin, n);
      if (last > 0) line.lastNonSpace = line.length + last;
      line.length += n;
      f.start += n;
    }
    if (stop == limit) {
      KeepLine(line);  // the line goes on in the next block
      continue;
    }
    char c = *stop;
    if (c == kCtrlZ) return 0;  // the end mark stays: the text ends here
    ++f.start;
    if (c == '\r') {
      if (f.start == f.end) {
        KeepLine(line);
        rc = Fill(f);
        if (rc != 0) return rc;
        if (f.end == 0) f.lineEndDue = LineEndDue::kLf;  // an LF appended later is this line's
      }
      if (f.start < f.end && f.buffer[f.start] == '\n') ++f.start;
    }
    // The next EndOfText reads the next block over this one.
    if (f.start == f.end) KeepLine(line);
    return 0;
  }
}

}  // namespace

ListLine& ListLine::operator=(const ListLine& other) {
  if (this == &other) return *this;
  held = other.held;
  asRead = other.asRead;
  text = other.text.data() == other.held.data() ? std::string_view(held) : other.text;
  length = other.length;
  offset = other.offset;
  lastNonSpace = other.lastNonSpace;
  hasBar = other.hasBar;
  return *this;
}

int EndOfText(TextFile& file, bool& atEnd) {
  FileState& f = StateOf(file);
  // No break poll here, nor in ReadListLine: each line read is written, and
  // the write polls, between whole lines.
  // The common case first: text is left in the buffer.
  if (f.start < f.end && f.mode == FileMode::kInput) {
    atEnd = f.buffer[f.start] == kCtrlZ;
    return 0;
  }
  atEnd = true;
  int rc = CheckInput(f);
  if (rc != 0) return rc;
  if (f.start == f.end) {
    rc = Fill(f);
    if (rc != 0) return rc;
  }
  atEnd = f.end == 0 || f.buffer[f.start] == kCtrlZ;
  return 0;
}

int ReadListLine(TextFile& file, ListLine& line) {
  FileState& f = StateOf(file);
  if (f.mode == FileMode::kInput) {
    const char* begin = f.buffer.get() + f.start;
    const char* limit = f.buffer.get() + f.end;
    bool bar = false;
    const char* stop = FindLineStop(begin, limit, bar);
    // The common case: the line and its line end stand whole in the block,
    // with text after them, so that the line stays valid as a view.
    if (limit - stop > 2 && *stop != kCtrlZ) {
      const size_t n = static_cast<size_t>(stop - begin);
      line.text = std::string_view(begin, n);
      line.held.clear();
      line.length = n;
      line.offset = f.bufferOffset + f.start;
      line.lastNonSpace = LastNonSpace(begin, n);
      line.hasBar = bar;
      line.asRead = stop[0] == '\r' && stop[1] == '\n';
      f.start += n + (line.asRead ? 2 : 1);
      return 0;
    }
  }
  return ReadListLineAcross(f, line);
}

void TextEndOf(const TextFile& file, uint64_t& offset, bool& atMark) {
  const FileState& f = StateOf(file);
  offset = f.bufferOffset + f.start;
  atMark = f.start < f.end && f.buffer[f.start] == kCtrlZ;
}

LineEndDue LineEndDueOf(const TextFile& f) { return StateOf(f).lineEndDue; }

bool GrewInsideLine(const TextFile& f) { return StateOf(f).grewInsideLine; }

}  // namespace filsift
