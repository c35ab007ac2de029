// Text files: buffering, the line reader and writer and the end-of-text
// rules, over the system's file calls.
#include "platform/textfile.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos.h"
#include "platform/file_handle.h"
#include "util/break.h"
#include "platform/terminal.h"
#include "platform/write_behind.h"

namespace filsift {
namespace {

void DropRun(TextFile& f) {
  if (f.runSource != nullptr && f.runSource->runHolder == &f) f.runSource->runHolder = nullptr;
  f.runSource = nullptr;
  f.runData = nullptr;
  f.runSize = 0;
}

void StartMode(TextFile& f, FileMode mode) {
  // A run the file held is gone with its buffer: a closed file took it
  // when it was flushed. (A source keeps its holder: the run stays valid
  // in its buffer until the buffer is read over.)
  DropRun(f);
  f.mode = mode;
  f.endsInsideLine = false;
  f.start = 0;
  f.end = 0;
  f.bufferOffset = 0;
  f.sinceWriteBack = 0;
  f.sinceFlush = 0;
  f.lineEndDue = 0;
  f.grewInsideLine = false;
  f.regular = false;
  f.cachedFrom = 0;
  f.rereadFrom = 0;
}

// Whether the file just opened is a regular file (what cannot be asked is
// taken for none).
void NoteRegular(TextFile& f) {
  bool regular = false;
  uint64_t size = 0;
  f.regular = HandleSize(f.handle, regular, size) == 0 && regular;
}

int OpenForOutput(TextFile& f, OpenKind kind) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  if (f.isStdOut) {
    if (!StdOutHandle(f.handle)) return kRteNotOpen;
    f.unbuffered = StdOutIsAnyTerminal();
    StartMode(f, FileMode::kOutput);
    return kDosOk;
  }
  // An existing write-protected file is refused as on DOS, also for root,
  // who could otherwise empty it.
  if (kind != OpenKind::kCreateNew && IsReadOnlyFile(f.name)) return kDosAccessDenied;
  int rc = OpenHandle(f.name, kind, f.handle);
  if (rc != kDosOk) return rc;
  StartMode(f, FileMode::kOutput);
  // Only a regular file is written behind the pass: a write to a pipe or a
  // device may wait without end, and there a break must still end it.
  NoteRegular(f);
  return kDosOk;
}

// Bytes a named file takes between early write-backs: the closing flush
// then waits for the last few MiB only, not for the whole file.
constexpr uint64_t kWriteBackEvery = 4 * 1024 * 1024;

// Whether `size` more bytes bring `since` to `every`, which then begins
// again.
bool Due(uint64_t& since, size_t size, uint64_t every) {
  since += size;
  if (since < every) return false;
  since = 0;
  return true;
}

// Whether the bytes now written to a named file start its early write-back.
bool WriteBackDue(TextFile& f, size_t size) { return Due(f.sinceWriteBack, size, kWriteBackEvery); }

// Bytes a named file takes between its flushes behind the program. On a
// disk that takes the bytes at once but makes them durable only when asked
// (a disk cache, a virtual disk), the early write-back alone leaves that
// to the closing flush: the flush behind does it while the pass goes on.
// One flush is under way at a time; one asked for meanwhile is not made.
constexpr uint64_t kFlushEvery = 8 * 1024 * 1024;

// Whether the bytes now written to a named file ask for its flush behind
// the program.
bool FlushBehindDue(TextFile& f, size_t size) { return Due(f.sinceFlush, size, kFlushEvery); }

// The result of the block being written behind, once it is written.
int WaitBehind(TextFile& f) { return f.behind ? WaitForWrite(f.behind->ticket) : 0; }

// The result of the flushes behind the program, once none is under way.
int WaitFlushBehind(TextFile& f) { return f.behind ? WaitForWrite(f.behind->flushed) : 0; }

// Writes at once, after the block written behind.
int WriteAll(TextFile& f, const char* data, size_t size) {
  if (f.isStdOut) return WriteHandle(f.handle, data, size, f.echo);
  int rc = WaitBehind(f);
  if (rc == 0) rc = WriteHandle(f.handle, data, size, f.echo);
  if (rc == 0 && WriteBackDue(f, size)) StartWriteBack(f.handle);
  return rc;
}

// Passes the buffer on to the system (a run the file holds stays where it
// is). A regular file's buffer is written behind the program, while the
// spare buffer takes the next block; a failure is had with the next block,
// or when the file is flushed.
// `writeBack`: the file's early write-back starts after this block, due or
// not.
int FlushBuffer(TextFile& f, bool writeBack = false) {
  size_t pending = f.end;
  f.end = 0;
  if (pending == 0) return 0;
  if (!f.regular) return WriteAll(f, f.buffer.get(), pending);
  int rc = WaitBehind(f);
  if (rc != 0) return rc;
  if (!f.behind) f.behind.reset(new BlockBehind);
  // (A file read before has a ticket, but no block.)
  if (!f.behind->data) f.behind->data.reset(new char[f.capacity]);
  f.buffer.swap(f.behind->data);
  const bool due = WriteBackDue(f, pending);  // counts the block either way
  WriteTicket* flush = FlushBehindDue(f, pending) ? &f.behind->flushed : nullptr;
  WriteBehind(f.handle, f.behind->data.get(), pending, due || writeBack, flush, f.behind->ticket);
  return 0;
}

int CheckOutput(const TextFile& f) {
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  if (f.mode != FileMode::kOutput) return kRteNotOpenForOutput;
  return 0;
}

int CheckInput(const TextFile& f) {
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  if (f.mode != FileMode::kInput) return kRteNotOpenForInput;
  return 0;
}

// The file grew after its last line was read up to the physical end: a line
// end that follows now is that line's own, written with it already. Text
// that follows instead was appended to that line.
void TakeLateLineEnd(TextFile& f) {
  const char due = f.lineEndDue;
  f.lineEndDue = 0;
  const char c = f.buffer[f.start];
  if (c == '\n') {
    ++f.start;
  } else if (c == '\r' && due == 'L') {
    ++f.start;
    if (f.start == f.end) f.lineEndDue = '\n';
    else if (f.buffer[f.start] == '\n') ++f.start;
  } else if (due == 'L') {
    f.grewInsideLine = true;
  }
}

// Bytes read between two hints that the pages read may go. The hints fall
// on multiples of it: the system lets go of no cached block that a hint's
// edge cuts (blocks of up to 2 MiB, aligned to their size, on Linux).
constexpr uint64_t kForgetEvery = 4 * 1024 * 1024;

// The pages of what was read so far may go, let go by the helper while the
// pass goes on: a list that is replaced has little left to free when its
// last handle closes, which the end of the run would wait for. One that
// stays is read from the disk again the next time, as after any long while.
// A hint only: nothing read changes. The buffer holds what was read, but
// for a line too long to be held, which is copied again from the file: the
// pages from the last line read across blocks on stay.
void ForgetReadPages(TextFile& f) {
  const uint64_t upTo = std::min(f.bufferOffset + f.end, f.rereadFrom) / kForgetEvery * kForgetEvery;
  if (!f.regular || upTo <= f.cachedFrom) return;
  if (!f.behind) f.behind.reset(new BlockBehind);
  // The hint before, given long ago.
  (void)WaitBehind(f);
  ForgetBehind(f.handle, f.cachedFrom, upTo - f.cachedFrom, f.behind->ticket);
  f.cachedFrom = upTo;
}

// Reads the next block; at the physical end `end` stays 0. A later call reads
// again: text appended to the file meanwhile is read on.
int Fill(TextFile& f) {
  int taken = TakeRuns(f);
  if (taken != 0) return taken;
  ForgetReadPages(f);
  do {
    f.bufferOffset += f.end;
    f.start = 0;
    f.end = 0;
    size_t got = 0;
    int rc = ReadHandle(f.handle, f.buffer.get(), f.capacity, got);
    if (rc != 0) return rc;
    f.end = got;
    if (got > 0 && f.lineEndDue != 0) TakeLateLineEnd(f);
  } while (f.end > 0 && f.start == f.end);  // all of it was a late line end
  return 0;
}

// A failure after the open: the file is released, the failure reported.
int CloseOnFailure(TextFile& f, int rc) {
  // The failure being reported is the one that counts; closing a file that
  // was only opened and read cannot lose anything.
  (void)CloseFile(f);
  return rc;
}

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The first CR, LF or Ctrl-Z in [p, limit), or limit when there is none;
// `bar` is set when a "|" stands before it. This scan is where a pass spends
// most of its time: it looks at 16 bytes at a time where it can.
const char* FindLineStop(const char* p, const char* limit, bool& bar) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i mark = _mm_set1_epi8(kCtrlZ);
  const __m128i pipe = _mm_set1_epi8('|');
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                      _mm_cmpeq_epi8(v, mark));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    const unsigned bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pipe)));
    if (stops != 0) {
      const int at = __builtin_ctz(stops);
      if ((bars & ((1u << at) - 1)) != 0) bar = true;
      return p + at;
    }
    if (bars != 0) bar = true;
    p += 16;
  }
#endif
  for (; p < limit; ++p) {
    if (IsLineStop(*p)) return p;
    if (*p == '|') bar = true;
  }
  return limit;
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

// Buffers the bytes, or writes them when the buffer is full or the file is
// unbuffered.
int AppendBytes(TextFile& f, std::string_view text) {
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

// The file's run goes into its buffer, before what is written next.
int TakeRun(TextFile& f) {
  if (f.runSize == 0) return 0;
  const std::string_view run(f.runData, f.runSize);
  DropRun(f);
  return AppendBytes(f, run);
}

// Buffers or writes the bytes without acting on a break signal, so that a
// break never falls inside what one call writes (a line and its line end).
int PutBytes(TextFile& f, std::string_view text) {
  int rc = CheckOutput(f);
  if (rc == 0) rc = TakeRun(f);
  return rc != 0 ? rc : AppendBytes(f, text);
}

// Where the line stands whole in the source's read buffer followed by its
// CR LF, the bytes there are its own output as they stand; nullptr when it
// does not (held, cut by a block's end, another line end, the text's end).
const char* OutputInBuffer(const ListLine& line, const TextFile& source) {
  if (source.mode != FileMode::kInput || line.offset < source.bufferOffset) return nullptr;
  const uint64_t at = line.offset - source.bufferOffset;
  if (at + line.length + 2 > source.start) return nullptr;
  const char* p = source.buffer.get() + at;
  return p[line.length] == '\r' && p[line.length + 1] == '\n' ? p : nullptr;
}

// A line held whole, with its CR LF, fits in what the buffer has left.
bool FitsWhole(const TextFile& dest, const ListLine& line) {
  return !dest.unbuffered && dest.end + line.text.size() + 2 <= dest.capacity;
}

// Copies a line held whole, with CR LF, into the buffer (FitsWhole).
void CopyWhole(TextFile& dest, const ListLine& line) {
  // A blank line's text may hold no buffer at all: memcpy is never given a
  // null source, even for no bytes.
  if (!line.text.empty()) memcpy(dest.buffer.get() + dest.end, line.text.data(), line.text.size());
  dest.end += line.text.size();
  dest.buffer[dest.end++] = '\r';
  dest.buffer[dest.end++] = '\n';
}

}  // namespace

void BlockBehindEnd::operator()(BlockBehind* block) const {
  (void)WaitForWrite(block->ticket);
  (void)WaitForWrite(block->flushed);
  delete block;
}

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

void AssignFile(TextFile& f, const std::string& name, size_t bufferSize) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  // A run still taken from the buffer goes where it belongs before the
  // buffer can go; its failure is its holder's to report when flushed.
  (void)TakeRuns(f);
  f.name = name;
  f.isStdOut = name.empty();
  if (f.capacity != bufferSize || !f.buffer) {
    f.buffer.reset(new char[bufferSize]);
    f.behind.reset();
    f.capacity = bufferSize;
  }
  StartMode(f, FileMode::kClosed);
}

int ResetFile(TextFile& f) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  int rc = OpenHandle(f.name, OpenKind::kRead, f.handle);
  if (rc != kDosOk) return rc;
  StartMode(f, FileMode::kInput);
  NoteRegular(f);
  return kDosOk;
}

int RewriteFile(TextFile& f) { return OpenForOutput(f, OpenKind::kRewrite); }

int CreateNewFile(TextFile& f) { return OpenForOutput(f, OpenKind::kCreateNew); }

int RewriteOwnFile(TextFile& f) { return OpenForOutput(f, OpenKind::kRewriteOwn); }

int AppendOwnFile(TextFile& f) { return OpenForOutput(f, OpenKind::kAppendOwn); }

int AppendFile(TextFile& f) {
  int rc = OpenForOutput(f, OpenKind::kReadWrite);
  if (rc != 0 || f.isStdOut) return rc;
  bool regular = false;
  uint64_t size = 0;
  rc = HandleSize(f.handle, regular, size);
  if (rc != 0) return CloseOnFailure(f, rc);
  // An end mark within the last 128 bytes: the new text goes where it stood.
  // The byte before those 128 is read too: when the mark is the first of
  // them, that byte tells whether the text that stays ends inside a line.
  if (regular && size > 0) {
    uint64_t from = size > 128 ? size - 128 : 0;
    uint64_t readFrom = from > 0 ? from - 1 : 0;
    char bytes[129];
    size_t n = 0;
    rc = ReadHandleAt(f.handle, bytes, static_cast<size_t>(size - readFrom), readFrom, n);
    if (rc != 0) return CloseOnFailure(f, rc);
    const char* window = bytes + (from - readFrom);
    const char* limit = bytes + n;
    const char* mark =
        window < limit ? static_cast<const char*>(memchr(window, kCtrlZ, static_cast<size_t>(limit - window)))
                       : nullptr;
    if (mark != nullptr) {
      rc = TruncateHandle(f.handle, readFrom + static_cast<uint64_t>(mark - bytes));
      if (rc != 0) return CloseOnFailure(f, rc);
    }
    const char* textEnd = mark != nullptr ? mark : limit;
    if (textEnd > bytes) f.endsInsideLine = textEnd[-1] != '\r' && textEnd[-1] != '\n';
  }
  rc = SetAppending(f.handle);
  if (rc != 0) return CloseOnFailure(f, rc);
  return kDosOk;
}

int CompleteLastLine(TextFile& f) {
  if (!f.endsInsideLine) return 0;
  f.endsInsideLine = false;
  return WriteFile(f, "\r\n");
}

int FlushFile(TextFile& f) {
  int rc = CheckOutput(f);
  if (rc == 0) rc = TakeRun(f);
  if (rc == 0) rc = FlushBuffer(f);
  // Whatever came first, nothing is left being written behind.
  const int behind = WaitBehind(f);
  return rc != 0 ? rc : behind;
}

int StartFlushFile(TextFile& f) {
  int rc = CheckOutput(f);
  if (rc == 0) rc = TakeRun(f);
  if (rc != 0 || !f.regular) return rc;
  if (f.end > 0) return FlushBuffer(f, true);
  // Nothing left to hand over: the write-back of what the system holds
  // starts now; a block still being written behind reaches the disk with
  // the closing flush.
  StartWriteBack(f.handle);
  return 0;
}

int TakeRuns(TextFile& source) {
  return source.runHolder != nullptr ? TakeRun(*source.runHolder) : 0;
}

int CloseFile(TextFile& f) {
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  int rc = 0;
  const bool writing = f.mode == FileMode::kOutput;
  if (writing) {
    rc = FlushFile(f);
    // A flush behind the program ends before the handle can go; what it
    // met is met by the file (the system tells a failure only once).
    const int flushed = WaitFlushBehind(f);
    if (rc == 0) rc = flushed;
    // A named file reaches stable storage before anything relies on it.
    if (rc == 0 && !f.isStdOut) rc = SyncHandle(f.handle);
  } else {
    // A hint given behind the program uses the handle until it is given.
    (void)WaitBehind(f);
  }
  if (f.isStdOut) {
    FileHandleAccess::Clear(f.handle);
  } else {
    int closed = CloseHandle(f.handle, writing);
    if (rc == 0) rc = closed;
  }
  StartMode(f, FileMode::kClosed);
  return rc;
}

int WriteFile(TextFile& f, std::string_view text) {
  PollBreak();
  return PutBytes(f, text);
}

int EndOfText(TextFile& f, bool& atEnd) {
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

namespace {

// The general reader: a line that goes on in the next block, the end of
// the text, a line end that the next block may complete. Kept out of line,
// so that the common case stays small where the copying loop takes it in.
__attribute__((noinline)) int ReadListLineAcross(TextFile& f, ListLine& line) {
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
        if (line.length > 0) f.lineEndDue = 'L';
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
        if (f.end == 0) f.lineEndDue = '\n';  // an LF appended later is this line's
      }
      if (f.start < f.end && f.buffer[f.start] == '\n') ++f.start;
    }
    // The next EndOfText reads the next block over this one.
    if (f.start == f.end) KeepLine(line);
    return 0;
  }
}

}  // namespace

int ReadListLine(TextFile& f, ListLine& line) {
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

void TextEndOf(const TextFile& f, uint64_t& offset, bool& atMark) {
  offset = f.bufferOffset + f.start;
  atMark = f.start < f.end && f.buffer[f.start] == kCtrlZ;
}

namespace {

// A line that does not go on with the run the destination holds: it starts
// a run of its own where it stands as read, else it is copied. Out of line,
// as ReadListLineAcross is.
__attribute__((noinline)) int WriteListLineApart(TextFile& dest, const ListLine& line, TextFile& source) {
  int rc = CheckOutput(dest);
  if (rc != 0) return rc;
  const char* stands = dest.unbuffered ? nullptr : OutputInBuffer(line, source);
  if (stands != nullptr) {
    const size_t size = static_cast<size_t>(line.length) + 2;
    // The run before it (this file's, or another's from the same source)
    // ends here.
    rc = TakeRun(dest);
    if (rc == 0) rc = TakeRuns(source);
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
    size_t want = static_cast<size_t>(
        std::min<uint64_t>(line.length - done, dest.capacity - dest.end));
    size_t n = 0;
    rc = ReadHandleAt(source.handle, dest.buffer.get() + dest.end, want, line.offset + done, n);
    if (rc != 0) return rc;
    if (n == 0) return kRteDiskRead;
    dest.end += n;
    done += n;
  }
  if (dest.unbuffered) {
    rc = FlushFile(dest);
    if (rc != 0) return rc;
  }
  return PutBytes(dest, "\r\n");
}

}  // namespace

int WriteListLine(TextFile& dest, const ListLine& line, TextFile& source) {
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

int HoldFile(const TextFile& f, FileHold& hold) {
  if (!f.handle.IsOpen()) return kRteNotOpen;
  return DuplicateHandle(f.handle, hold.handle);
}

int LockHeldFile(const FileHold& hold) {
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  return LockHandle(hold.handle);
}

int ReleaseHeldFile(FileHold& hold) {
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  return CloseHandle(hold.handle, false);
}

int HeldFileSize(const FileHold& hold, uint64_t& size) {
  size = 0;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  bool regular = false;
  return HandleSize(hold.handle, regular, size);
}

int HeldFileNamed(const FileHold& hold, const std::string& name, bool& named) {
  named = false;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  FileIdentity held, current;
  int rc = HandleIdentity(hold.handle, held);
  if (rc != 0) return rc;
  // A name that names nothing, or another file, no longer names this one.
  if (NameIdentity(name, current) != kDosOk) return 0;
  named = held.links > 0 && held.device == current.device && held.number == current.number;
  return 0;
}

int PassLateLineEnd(const FileHold& hold, uint64_t& from, char& due) {
  if (due == 0) return 0;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  char bytes[2];
  size_t n = 0;
  int rc = ReadHandleAt(hold.handle, bytes, sizeof bytes, from, n);
  if (rc != 0 || n == 0) return rc;  // nothing yet: still due
  const char was = due;
  due = 0;
  if (bytes[0] == '\n') {
    ++from;
  } else if (bytes[0] == '\r' && was == 'L') {
    ++from;
    if (n == 1) due = '\n';
    else if (bytes[1] == '\n') ++from;
  }
  return 0;
}

int CopyHeldTail(const FileHold& hold, uint64_t from, TextFile& dest, uint64_t& end) {
  end = from;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  int rc = CheckOutput(dest);
  if (rc == 0) rc = TakeRun(dest);
  if (rc != 0) return rc;
  for (;;) {
    if (dest.end == dest.capacity) {
      rc = FlushBuffer(dest);
      if (rc != 0) return rc;
    }
    size_t n = 0;
    rc = ReadHandleAt(hold.handle, dest.buffer.get() + dest.end, dest.capacity - dest.end, end, n);
    if (rc != 0) return rc;
    if (n == 0) return 0;
    dest.end += n;
    end += n;
  }
}

}  // namespace filsift
