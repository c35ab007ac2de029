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
#include "platform/signals.h"

namespace filsift {
namespace {

void StartMode(TextFile& f, FileMode mode) {
  f.mode = mode;
  f.endsInsideLine = false;
  f.start = 0;
  f.end = 0;
  f.bufferOffset = 0;
  f.sinceWriteBack = 0;
  f.atPhysicalEnd = false;
}

int OpenForOutput(TextFile& f, OpenKind kind) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  if (f.isStdOut) {
    if (!StdOutHandle(f.handle)) return kRteNotOpen;
    f.unbuffered = StdOutIsTerminalDevice();
    StartMode(f, FileMode::kOutput);
    return kDosOk;
  }
  // An existing write-protected file is refused as on DOS, also for root,
  // who could otherwise empty it.
  if (kind != OpenKind::kCreateNew && IsReadOnlyFile(f.name)) return kDosAccessDenied;
  int rc = OpenHandle(f.name, kind, f.handle);
  if (rc != kDosOk) return rc;
  StartMode(f, FileMode::kOutput);
  return kDosOk;
}

// Bytes a named file takes between early write-backs: the closing flush
// then waits for the last few MiB only, not for the whole file.
constexpr uint64_t kWriteBackEvery = 4 * 1024 * 1024;

int WriteAll(TextFile& f, const char* data, size_t size) {
  int rc = WriteHandle(f.handle, data, size, f.echo);
  if (rc != 0 || f.isStdOut) return rc;
  f.sinceWriteBack += size;
  if (f.sinceWriteBack >= kWriteBackEvery) {
    StartWriteBack(f.handle);
    f.sinceWriteBack = 0;
  }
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

// Reads the next block; at the physical end `end` stays 0.
int Fill(TextFile& f) {
  f.bufferOffset += f.end;
  f.start = 0;
  f.end = 0;
  if (f.atPhysicalEnd) return 0;
  size_t got = 0;
  int rc = ReadHandle(f.handle, f.buffer.get(), f.capacity, got);
  if (rc != 0) return rc;
  if (got == 0) f.atPhysicalEnd = true;
  f.end = got;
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
// most of its time, so it looks at 16 bytes at a time where it can.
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
      // Only a "|" before the stop belongs to this line.
      if ((bars & ((stops & (0u - stops)) - 1)) != 0) bar = true;
      return p + __builtin_ctz(stops);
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

// The read buffer is about to be read over while `line` may still be a view
// of it: what it holds of the line moves to the line's own copy.
void KeepLine(ListLine& line) {
  if (line.text.data() == line.held.data()) return;
  line.held.assign(line.text.substr(0, kLineHeldMax));
  line.text = line.held;
}

// Buffers or writes the bytes without acting on a break signal, so that a
// break never falls inside what one call writes (a line and its line end).
int PutBytes(TextFile& f, std::string_view text) {
  int rc = CheckOutput(f);
  if (rc != 0) return rc;
  if (f.unbuffered) return WriteAll(f, text.data(), text.size());
  if (f.end + text.size() > f.capacity) {
    rc = FlushFile(f);
    if (rc != 0) return rc;
    if (text.size() >= f.capacity) return WriteAll(f, text.data(), text.size());
  }
  memcpy(f.buffer.get() + f.end, text.data(), text.size());
  f.end += text.size();
  return 0;
}

}  // namespace

ListLine& ListLine::operator=(const ListLine& other) {
  if (this == &other) return *this;
  held = other.held;
  text = other.text.data() == other.held.data() ? std::string_view(held) : other.text;
  length = other.length;
  offset = other.offset;
  lastNonSpace = other.lastNonSpace;
  hasBar = other.hasBar;
  return *this;
}

void AssignFile(TextFile& f, const std::string& name, size_t bufferSize) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  f.name = name;
  f.isStdOut = name.empty();
  if (f.capacity != bufferSize || !f.buffer) {
    f.buffer.reset(new char[bufferSize]);
    f.capacity = bufferSize;
  }
  StartMode(f, FileMode::kClosed);
}

int ResetFile(TextFile& f) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  int rc = OpenHandle(f.name, OpenKind::kRead, f.handle);
  if (rc != kDosOk) return rc;
  StartMode(f, FileMode::kInput);
  return kDosOk;
}

int RewriteFile(TextFile& f) { return OpenForOutput(f, OpenKind::kRewrite); }

int CreateNewFile(TextFile& f) { return OpenForOutput(f, OpenKind::kCreateNew); }

int RewriteOwnFile(TextFile& f) { return OpenForOutput(f, OpenKind::kRewriteOwn); }

int AppendFile(TextFile& f) {
  int rc = OpenForOutput(f, OpenKind::kReadWrite);
  if (rc != 0 || f.isStdOut) return rc;
  bool regular = false;
  uint64_t size = 0;
  rc = HandleSize(f.handle, regular, size);
  if (rc != 0) return CloseOnFailure(f, rc);
  // An end mark within the last 128 bytes: the new text goes where it stood.
  if (regular && size > 0) {
    uint64_t from = size > 128 ? size - 128 : 0;
    char tail[128];
    size_t n = 0;
    rc = ReadHandleAt(f.handle, tail, static_cast<size_t>(size - from), from, n);
    if (rc != 0) return CloseOnFailure(f, rc);
    const char* mark = static_cast<const char*>(memchr(tail, kCtrlZ, n));
    if (mark != nullptr) {
      rc = TruncateHandle(f.handle, from + static_cast<uint64_t>(mark - tail));
      if (rc != 0) return CloseOnFailure(f, rc);
    }
    const char* textEnd = mark != nullptr ? mark : tail + n;
    if (textEnd > tail) f.endsInsideLine = textEnd[-1] != '\r' && textEnd[-1] != '\n';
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
  if (rc != 0) return rc;
  size_t pending = f.end;
  f.end = 0;
  if (pending == 0) return 0;
  return WriteAll(f, f.buffer.get(), pending);
}

int CloseFile(TextFile& f) {
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  int rc = 0;
  const bool writing = f.mode == FileMode::kOutput;
  if (writing) {
    rc = FlushFile(f);
    // A named file reaches stable storage before anything relies on it.
    if (rc == 0 && !f.isStdOut) rc = SyncHandle(f.handle);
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
  // No break poll here: the line read next, or written, polls.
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

int ReadListLine(TextFile& f, ListLine& line) {
  PollBreak();
  line.text = {};
  line.held.clear();
  line.length = 0;
  line.lastNonSpace = 0;
  line.hasBar = false;
  line.offset = f.bufferOffset + f.start;
  int rc = CheckInput(f);
  if (rc != 0) return rc;
  for (;;) {
    if (f.start == f.end) {
      rc = Fill(f);
      if (rc != 0) return rc;
      if (f.end == 0) return 0;  // physical end: the last line had no line end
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
      for (size_t i = n; i > 0; --i) {
        if (begin[i - 1] != ' ') {
          line.lastNonSpace = line.length + i;
          break;
        }
      }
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
      }
      if (f.start < f.end && f.buffer[f.start] == '\n') ++f.start;
    }
    // The next EndOfText reads the next block over this one.
    if (f.start == f.end) KeepLine(line);
    return 0;
  }
}

int WriteListLine(TextFile& dest, const ListLine& line, TextFile& source) {
  // A break is acted on before the line, never between its text and its
  // line end.
  PollBreak();
  if (line.Whole()) {
    int rc = CheckOutput(dest);
    if (rc != 0) return rc;
    if (!dest.unbuffered && dest.end + line.text.size() + 2 <= dest.capacity) {
      memcpy(dest.buffer.get() + dest.end, line.text.data(), line.text.size());
      dest.end += line.text.size();
      dest.buffer[dest.end++] = '\r';
      dest.buffer[dest.end++] = '\n';
      return 0;
    }
    rc = PutBytes(dest, line.text);
    return rc != 0 ? rc : PutBytes(dest, "\r\n");
  }
  // A line longer than what is held: carried whole from the input by offset,
  // through the destination's own buffer.
  int rc = CheckOutput(dest);
  if (rc != 0) return rc;
  uint64_t done = 0;
  while (done < line.length) {
    if (dest.end == dest.capacity) {
      rc = FlushFile(dest);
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

}  // namespace filsift
