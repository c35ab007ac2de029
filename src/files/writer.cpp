// The writer: text written to a file's buffer, and the lines of a list
// copied from the file they were read from, in runs where they stand
// together in its read buffer.
#include <algorithm>
#include <cstring>

#include "files/file_state.h"
#include "platform/file_calls.h"
#include "util/break.h"

namespace filsift {

int AppendBytes(FileState& f, std::string_view text) {
  if (f.unbuffered) return WriteAll(f, text.data(), text.size());
  if (f.end + text.size() > f.capacity) {
    int rc = FlushBuffer(f);
    if (rc != 0) return rc;
    if (text.size() >= f.capacity) return WriteAll(f, text.data(), text.size());
  }
  if (!text.empty()) memcpy(f.buffer.get() + f.end, text.data(), text.size());
  f.end += text.size();
  return 0;
}

int TakeRun(FileState& f) {
  if (f.runSize == 0) return 0;
  const std::string_view run(f.runData, f.runSize);
  DropRun(f);
  return AppendBytes(f, run);
}

int TakeRunsOf(FileState& source) { return source.runHolder != nullptr ? TakeRun(*source.runHolder) : 0; }

namespace {

// Buffers or writes the bytes without acting on a break signal, so that a
// break never falls inside what one call writes (a line and its line end).
int PutBytes(FileState& f, std::string_view text) {
  int rc = CheckOutput(f);
  if (rc == 0) rc = TakeRun(f);
  return rc != 0 ? rc : AppendBytes(f, text);
}

// Where the line stands whole in the source's read buffer followed by its
// CR LF, the bytes there are its own output as they stand; nullptr when it
// does not (held, cut by a block's end, another line end, the text's end).
const char* OutputInBuffer(const ListLine& line, const FileState& source) {
  if (source.mode != FileMode::kInput || line.offset < source.bufferOffset) return nullptr;
  const uint64_t at = line.offset - source.bufferOffset;
  if (at + line.length + 2 > source.start) return nullptr;
  const char* p = source.buffer.get() + at;
  return p[line.length] == '\r' && p[line.length + 1] == '\n' ? p : nullptr;
}

// A line held whole, with its CR LF, fits in what the buffer has left.
bool FitsWhole(const FileState& dest, const ListLine& line) {
  return !dest.unbuffered && dest.end + line.text.size() + 2 <= dest.capacity;
}

// Copies a line held whole, with CR LF, into the buffer (FitsWhole).
void CopyWhole(FileState& dest, const ListLine& line) {
  // A blank line's text may hold no buffer at all: memcpy is never given a
  // null source, even for no bytes.
  if (!line.text.empty()) memcpy(dest.buffer.get() + dest.end, line.text.data(), line.text.size());
  dest.end += line.text.size();
  dest.buffer[dest.end++] = '\r';
  dest.buffer[dest.end++] = '\n';
}

// A line that does not go on with the run the destination holds: it starts
// a run of its own where it stands as read, else it is copied. Kept out of
// line, so that the common case stays small where the copying loop takes
// it in.
__attribute__((noinline)) int WriteListLineApart(FileState& dest, const ListLine& line, FileState& source) {
  int rc = CheckOutput(dest);
  if (rc != 0) return rc;
  const char* stands = dest.unbuffered ? nullptr : OutputInBuffer(line, source);
  if (stands != nullptr) {
    const size_t size = static_cast<size_t>(line.length) + 2;
    // The run before it (this file's, or another's from the same source)
    // ends here.
    rc = TakeRun(dest);
    if (rc == 0) rc = TakeRunsOf(source);
    if (rc != 0) return rc;
    dest.runData = stands;
    dest.runSize = size;
    dest.runNext = line.offset + size;
    dest.runSource = &source;
    source.runHolder = &dest;
    return 0;
  }
  rc = TakeRun(dest);
  if (rc != 0) return rc;
  if (line.Whole()) {
    if (FitsWhole(dest, line)) {
      CopyWhole(dest, line);
      return 0;
    }
    rc = PutBytes(dest, line.text);
    return rc != 0 ? rc : PutBytes(dest, "\r\n");
  }
  // A line longer than what is held: carried whole from the input by offset,
  // through the destination's own buffer.
  uint64_t done = 0;
  while (done < line.length) {
    if (dest.end == dest.capacity) {
      rc = FlushBuffer(dest);
      if (rc != 0) return rc;
    }
    size_t want = static_cast<size_t>(std::min<uint64_t>(line.length - done, dest.capacity - dest.end));
    size_t n = 0;
    rc = ReadHandleAt(source.handle, dest.buffer.get() + dest.end, want, line.offset + done, n);
    if (rc != 0) return rc;
    if (n == 0) return kRteDiskRead;
    dest.end += n;
    done += n;
  }
  if (dest.unbuffered) {
    rc = FlushBuffer(dest);
    if (rc == 0) rc = WaitBehind(dest);
    if (rc != 0) return rc;
  }
  return PutBytes(dest, "\r\n");
}

}  // namespace

int WriteText(TextFile& f, std::string_view text) {
  PollBreak();
  return PutBytes(StateOf(f), text);
}

int TakeRuns(TextFile& source) { return TakeRunsOf(StateOf(source)); }

int WriteListLine(TextFile& destFile, const ListLine& line, TextFile& sourceFile) {
  FileState& dest = StateOf(destFile);
  FileState& source = StateOf(sourceFile);
  // A break is acted on before the line, never between its text and its
  // line end.
  PollBreak();
  if (line.asRead) {
    // The common case: the line follows the run the destination holds.
    if (dest.runSize > 0 && dest.runNext == line.offset && dest.runSource == &source) {
      const size_t size = static_cast<size_t>(line.length) + 2;
      dest.runSize += size;
      dest.runNext += size;
      return 0;
    }
  } else if (dest.mode == FileMode::kOutput && dest.runSize == 0 && line.Whole() && FitsWhole(dest, line) &&
             OutputInBuffer(line, source) == nullptr) {
    // The common case of a list whose lines end in LF or CR alone: the
    // line is copied with CR LF, as WriteListLineApart would.
    CopyWhole(dest, line);
    return 0;
  }
  return WriteListLineApart(dest, line, source);
}

}  // namespace filsift
