// Text files: buffering, the line reader and writer and the end-of-text
// rules, over the system's file calls.
#include "platform/textfile.h"

#include <algorithm>
#include <cstring>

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

int WriteAll(TextFile& f, const char* data, size_t size) {
  return WriteHandle(f.handle, data, size, f.echo);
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
  PollBreak();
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
  line.text.clear();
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
    const char* stop = begin;
    const char* limit = f.buffer.get() + f.end;
    while (stop < limit && !IsLineStop(*stop)) ++stop;
    size_t n = static_cast<size_t>(stop - begin);
    if (n > 0) {
      if (line.text.size() < kLineHeldMax)
        line.text.append(begin, std::min(n, kLineHeldMax - line.text.size()));
      if (!line.hasBar && memchr(begin, '|', n) != nullptr) line.hasBar = true;
      for (size_t i = n; i > 0; --i) {
        if (begin[i - 1] != ' ') {
          line.lastNonSpace = line.length + i;
          break;
        }
      }
      line.length += n;
      f.start += n;
    }
    if (stop == limit) continue;
    char c = *stop;
    if (c == kCtrlZ) return 0;  // the end mark stays: the text ends here
    ++f.start;
    if (c == '\r') {
      if (f.start == f.end) {
        rc = Fill(f);
        if (rc != 0) return rc;
      }
      if (f.start < f.end && f.buffer[f.start] == '\n') ++f.start;
    }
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
