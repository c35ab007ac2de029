// A library preloaded into the program (LD_PRELOAD) by the file tests, to
// force the few faults of the file layer that a real system cannot be made to
// show on demand. Each is switched on by an environment variable whose value
// names the error (EIO, ENOSPC, EACCES, EPERM, EBUSY, EINVAL, or a number):
//   FAULT_DIR_OPEN    opening a directory (O_DIRECTORY) fails
//   FAULT_DIR_FSYNC   flushing a directory fails
//   FAULT_FILE_FSYNC  flushing a plain file fails
//   FAULT_RENAME      renaming fails
//   FAULT_FILE_FSYNC_AFTER_RENAME  flushing a plain file fails once a
//                     rename has been done
// and two act instead of failing (as an upload processor appending to the
// list at that moment would), once, and then the call goes on:
//   FAULT_APPEND_ON_FSYNC=<path>, FAULT_APPEND_TEXT=<text>: the first time a
//   plain file is flushed, <text> is appended to <path>;
//   FAULT_APPEND_ON_RENAME=<path>, FAULT_APPEND_TEXT=<text>: right before
//   the first rename, <text> is appended to <path>.
// and one looks on: FAULT_LOCK_PROBE=<path>, FAULT_LOCK_PROBE_OUT=<file>:
// right after the first rename, whether another program could take the
// exclusive lock on <path> then is written to <file> ("locked" or "free").
// Without these variables every call goes straight to the system.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int ErrorFrom(const char* variable) {
  const char* v = getenv(variable);
  if (v == nullptr || *v == '\0') return 0;
  static const struct {
    const char* name;
    int value;
  } names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
               {"EBUSY", EBUSY},   {"EINVAL", EINVAL}, {"EROFS", EROFS},   {"EXDEV", EXDEV}};
  for (const auto& n : names)
    if (strcmp(v, n.name) == 0) return n.value;
  return atoi(v);
}

bool renamed = false;  // a rename has been done

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool IsKind(int fd, mode_t kind) {
  struct stat st;
  return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// The append of FAULT_APPEND_ON_FSYNC or _RENAME, once.
void AppendOnce(const char* variable) {
  static bool done = false;
  const char* path = getenv(variable);
  const char* text = getenv("FAULT_APPEND_TEXT");
  if (done || path == nullptr || text == nullptr) return;
  done = true;
  auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  int fd = realOpen(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t n = write(fd, text, strlen(text));
  (void)n;
  close(fd);
}

// The look of FAULT_LOCK_PROBE, once.
void ProbeLockOnce() {
  static bool done = false;
  const char* path = getenv("FAULT_LOCK_PROBE");
  const char* out = getenv("FAULT_LOCK_PROBE_OUT");
  if (done || path == nullptr || out == nullptr) return;
  done = true;
  auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  const char* answer = "none\n";
  int fd = realOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    answer = flock(fd, LOCK_EX | LOCK_NB) == 0 ? "free\n" : "locked\n";
    close(fd);
  }
  int o = realOpen(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (o < 0) return;
  ssize_t n = write(o, answer, strlen(answer));
  (void)n;
  close(o);
}

int OpenWith(const char* real, const char* path, int flags, mode_t mode) {
  if ((flags & O_DIRECTORY) != 0) {
    if (int err = ErrorFrom("FAULT_DIR_OPEN")) {
      errno = err;
      return -1;
    }
  }
  return Next<int (*)(const char*, int, ...)>(real)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return OpenWith("open64", path, flags, mode);
}

int fsync(int fd) {
  if (IsKind(fd, S_IFDIR)) {
    if (int err = ErrorFrom("FAULT_DIR_FSYNC")) {
      errno = err;
      return -1;
    }
  } else if (IsKind(fd, S_IFREG)) {
    AppendOnce("FAULT_APPEND_ON_FSYNC");
    if (int err = ErrorFrom(renamed ? "FAULT_FILE_FSYNC_AFTER_RENAME" : "FAULT_FILE_FSYNC")) {
      errno = err;
      return -1;
    }
    if (int err = ErrorFrom("FAULT_FILE_FSYNC")) {
      errno = err;
      return -1;
    }
  }
  return Next<int (*)(int)>("fsync")(fd);
}

int rename(const char* from, const char* to) {
  AppendOnce("FAULT_APPEND_ON_RENAME");
  if (int err = ErrorFrom("FAULT_RENAME")) {
    errno = err;
    return -1;
  }
  int rc = Next<int (*)(const char*, const char*)>("rename")(from, to);
  if (rc == 0) {
    renamed = true;
    ProbeLockOnce();
  }
  return rc;
}

}  // extern "C"
