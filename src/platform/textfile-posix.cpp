// Text files over POSIX descriptors.
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/signals.h"

namespace filsift {
namespace {

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

// Opened with O_NONBLOCK so that a FIFO or device never stalls the open;
// ordinary blocking I/O afterwards.
int OpenNonBlocking(const std::string& name, int flags, mode_t mode) {
  int fd = open(name.c_str(), flags | kOpenFlags, mode);
  if (fd < 0) return -1;
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

void StartMode(TextFile& f, int fd, FileMode mode) {
  f.fd = fd;
  f.mode = mode;
  f.endsInsideLine = false;
  f.start = 0;
  f.end = 0;
  f.bufferOffset = 0;
  f.atPhysicalEnd = false;
}

int OpenForOutput(TextFile& f, int flags, mode_t mode) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  if (f.isStdOut) {
    if (fcntl(1, F_GETFD) < 0) return kRteNotOpen;
    f.unbuffered = IsTerminalFd(1);
    StartMode(f, 1, FileMode::kOutput);
    return kDosOk;
  }
  // An existing write-protected file is refused as on DOS, also for root,
  // who could otherwise empty it.
  if ((flags & O_EXCL) == 0 && IsReadOnlyFile(f.name)) return kDosAccessDenied;
  int fd = OpenNonBlocking(f.name, flags, mode);
  if (fd < 0) return DosErrorFromErrno(errno, f.name, true);
  StartMode(f, fd, FileMode::kOutput);
  return kDosOk;
}

// Writes all bytes to the descriptor.
int WriteAll(TextFile& f, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(f.fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        PollBreak();
        continue;
      }
      if (errno == EAGAIN) {
        // Inherited non-blocking standard output: wait until it takes more.
        struct pollfd p = {f.fd, POLLOUT, 0};
        poll(&p, 1, 1000);
        PollBreak();
        continue;
      }
      return RunErrorFromErrno(errno, true);
    }
    if (f.echo != nullptr) f.echo(std::string_view(data, static_cast<size_t>(n)));
    data += n;
    size -= static_cast<size_t>(n);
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
  for (;;) {
    ssize_t n = read(f.fd, f.buffer.get(), f.capacity);
    if (n < 0) {
      if (errno == EINTR) {
        PollBreak();
        continue;
      }
      return RunErrorFromErrno(errno, false);
    }
    if (n == 0) f.atPhysicalEnd = true;
    f.end = static_cast<size_t>(n);
    return 0;
  }
}

// A failure after the open: the file is released, the failure reported.
int CloseOnFailure(TextFile& f, int rc) {
  CloseFile(f);
  return rc;
}

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

}  // namespace

void AssignFile(TextFile& f, const std::string& name, size_t bufferSize) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  f.name = name;
  f.isStdOut = name.empty();
  if (f.capacity != bufferSize || !f.buffer) {
    f.buffer.reset(new char[bufferSize]);
    f.capacity = bufferSize;
  }
  StartMode(f, -1, FileMode::kClosed);
}

int ResetFile(TextFile& f) {
  if (f.mode != FileMode::kClosed) CloseFile(f);
  int fd = OpenNonBlocking(f.name, O_RDONLY, 0);
  if (fd < 0) return DosErrorFromErrno(errno, f.name, false);
  StartMode(f, fd, FileMode::kInput);
  return kDosOk;
}

int ProbeOpen(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    int err = errno;
    // A socket or a device without a driver refuses the open itself; like a
    // FIFO or a device it is no file list: access denied.
    struct stat st;
    if (err == ENXIO && stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode))
      return kDosAccessDenied;
    return DosErrorFromErrno(err, name, false);
  }
  close(fd);
  return kDosOk;
}

int RewriteFile(TextFile& f) { return OpenForOutput(f, O_WRONLY | O_CREAT | O_TRUNC, 0666); }

int CreateNewFile(TextFile& f) {
  return OpenForOutput(f, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

int RewriteOwnFile(TextFile& f) {
  return OpenForOutput(f, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
}

int AppendFile(TextFile& f) {
  int rc = OpenForOutput(f, O_RDWR, 0);
  if (rc != 0 || f.isStdOut) return rc;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return CloseOnFailure(f, RunErrorFromErrno(errno, false));
  // An end mark within the last 128 bytes: the new text goes where it stood.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
    char tail[128];
    ssize_t n = pread(f.fd, tail, static_cast<size_t>(st.st_size - from), from);
    if (n < 0) return CloseOnFailure(f, RunErrorFromErrno(errno, false));
    const char* mark = static_cast<const char*>(memchr(tail, kCtrlZ, static_cast<size_t>(n)));
    if (mark != nullptr && ftruncate(f.fd, from + (mark - tail)) != 0)
      return CloseOnFailure(f, RunErrorFromErrno(errno, true));
    const char* textEnd = mark != nullptr ? mark : tail + n;
    if (textEnd > tail) f.endsInsideLine = textEnd[-1] != '\r' && textEnd[-1] != '\n';
  }
  int fl = fcntl(f.fd, F_GETFL);
  if (fl < 0 || fcntl(f.fd, F_SETFL, fl | O_APPEND) != 0)
    return CloseOnFailure(f, RunErrorFromErrno(errno, true));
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
  if (f.mode == FileMode::kOutput) {
    rc = FlushFile(f);
    // A named file reaches stable storage before anything relies on it.
    if (rc == 0 && !f.isStdOut && fsync(f.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
      rc = RunErrorFromErrno(errno, true);
  }
  if (!f.isStdOut && close(f.fd) != 0 && rc == 0 && errno != EINTR)
    rc = RunErrorFromErrno(errno, f.mode == FileMode::kOutput);
  StartMode(f, -1, FileMode::kClosed);
  return rc;
}

// Buffers or writes the bytes without acting on a break signal, so that a
// break never falls inside what one call writes (a line and its line end).
static int PutBytes(TextFile& f, std::string_view text) {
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
    ssize_t n = pread(source.fd, dest.buffer.get() + dest.end, want,
                      static_cast<off_t>(line.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? RunErrorFromErrno(errno, false) : kRteDiskRead;
    dest.end += static_cast<size_t>(n);
    done += static_cast<uint64_t>(n);
  }
  if (dest.unbuffered) {
    rc = FlushFile(dest);
    if (rc != 0) return rc;
  }
  return PutBytes(dest, "\r\n");
}

bool IsTerminalFd(int fd) { return isatty(fd) == 1; }

}  // namespace filsift
