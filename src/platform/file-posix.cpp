// The file calls of the text files, over POSIX descriptors.
#include "platform/file_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/posix_internal.h"

namespace filsift {
namespace {

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

int Fd(const FileHandle& h) { return static_cast<int>(FileHandleAccess::Get(h)); }

int FlagsFor(OpenKind kind, mode_t& mode) {
  mode = 0;
  switch (kind) {
    case OpenKind::kRead:
      return O_RDONLY;
    case OpenKind::kRewrite:
      mode = 0666;
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenKind::kCreateNew:
      mode = 0600;
      return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenKind::kRewriteOwn:
      mode = 0600;
      return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case OpenKind::kReadWrite:
      return O_RDWR;
    case OpenKind::kAppendOwn:
      return O_WRONLY | O_APPEND | O_NOFOLLOW;
  }
  return O_RDONLY;
}

}  // namespace

int OpenHandle(const std::string& name, OpenKind kind, FileHandle& h) {
  mode_t mode;
  int flags = FlagsFor(kind, mode);
  // Opened with O_NONBLOCK so that a FIFO or device never stalls the open;
  // ordinary blocking I/O afterwards.
  int fd = open(name.c_str(), flags | kOpenFlags, mode);
  if (fd < 0) return DosErrorFromErrno(errno, name, kind != OpenKind::kRead);
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    int err = errno;
    (void)close(fd);  // nothing was written: only the failure above counts
    // A new file made here (the name did not exist, O_EXCL) is no one
    // else's: it goes again, so that nothing is left for the failure.
    if (kind == OpenKind::kCreateNew) (void)unlink(name.c_str());
    return DosErrorFromErrno(err, name, kind != OpenKind::kRead);
  }
  FileHandleAccess::Set(h, fd);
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
  (void)close(fd);  // opened for reading only, to see that it can be
  return kDosOk;
}

bool StdOutHandle(FileHandle& h) {
  if (fcntl(1, F_GETFD) < 0) return false;
  FileHandleAccess::Set(h, 1);
  return true;
}

int ReadHandle(const FileHandle& h, char* buffer, size_t size, size_t& got) {
  got = 0;
  ssize_t n = read(Fd(h), buffer, size);
  if (n >= 0) {
    got = static_cast<size_t>(n);
    return 0;
  }
  return errno == EINTR ? kCallInterrupted : RunErrorFromErrno(errno, false);
}

int ReadHandleAt(const FileHandle& h, char* buffer, size_t size, uint64_t offset, size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = pread(Fd(h), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return RunErrorFromErrno(errno, false);
  }
}

int WriteHandleOnce(const FileHandle& h, const char* data, size_t size, size_t& written) {
  written = 0;
  ssize_t n = write(Fd(h), data, size);
  if (n >= 0) {
    written = static_cast<size_t>(n);
    return 0;
  }
  if (errno == EINTR) return kCallInterrupted;
  if (errno == EAGAIN) {
    // Inherited non-blocking standard output: wait until it takes more.
    // A failed poll only shortens the wait before the write is retried.
    struct pollfd p = {Fd(h), POLLOUT, 0};
    (void)poll(&p, 1, 1000);
    return kCallInterrupted;
  }
  return RunErrorFromErrno(errno, true);
}

int SyncHandle(const FileHandle& h) {
  // A file that cannot be flushed to stable storage (a pipe, a device)
  // answers EINVAL or ENOTSUP: there is nothing to wait for.
  if (fsync(Fd(h)) != 0 && errno != EINVAL && errno != ENOTSUP)
    return RunErrorFromErrno(errno, true);
  return 0;
}

void StartWriteBack(const FileHandle& h) {
#if defined(__linux__) && FILSIFT_SYSTEM_CALLS
  // Only a request: a write that fails is met, and reported, by the closing
  // flush all the same.
  (void)sync_file_range(Fd(h), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  // Elsewhere the closing flush writes all of it.
  (void)h;
#endif
}

void ForgetCachedPages(const FileHandle& h, uint64_t offset, uint64_t size) {
#if defined(POSIX_FADV_DONTNEED)
  // Clean pages go; dirty ones (another program's writes) are only started
  // on their way to the disk.
  (void)posix_fadvise(Fd(h), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
#else
  (void)h;
  (void)offset;
  (void)size;
#endif
}

int CloseFileHandle(FileHandle& h, bool writing) {
  int fd = Fd(h);
  FileHandleAccess::Clear(h);
  // After EINTR the descriptor is released all the same (Linux, BSD).
  if (close(fd) != 0 && errno != EINTR) return RunErrorFromErrno(errno, writing);
  return 0;
}

int HandleSize(const FileHandle& h, bool& regular, uint64_t& size) {
  struct stat st;
  if (fstat(Fd(h), &st) != 0) return RunErrorFromErrno(errno, false);
  regular = S_ISREG(st.st_mode);
  size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return 0;
}

int TruncateHandle(const FileHandle& h, uint64_t size) {
  if (ftruncate(Fd(h), static_cast<off_t>(size)) != 0) return RunErrorFromErrno(errno, true);
  return 0;
}

int SetAppending(const FileHandle& h) {
  int fl = fcntl(Fd(h), F_GETFL);
  if (fl < 0 || fcntl(Fd(h), F_SETFL, fl | O_APPEND) != 0) return RunErrorFromErrno(errno, true);
  return 0;
}

int CutAndFlush(const FileHandle& h, uint64_t size, const char* tail, size_t tailSize) {
  if (ftruncate(Fd(h), static_cast<off_t>(size)) != 0) return RunErrorFromErrno(errno, true);
  // Written at the new end, also through a handle that appends.
  uint64_t at = size;
  while (tailSize > 0) {
    ssize_t n = pwrite(Fd(h), tail, tailSize, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return RunErrorFromErrno(errno, true);
    }
    tail += n;
    tailSize -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return fsync(Fd(h)) == 0 ? 0 : RunErrorFromErrno(errno, true);
}

int TakeOwnerAndModeOf(const FileHandle& h, const std::string& model) {
  struct stat st;
  if (stat(model.c_str(), &st) != 0) return 0;
  // Owner and group only where allowed: a refusal (EPERM when not root)
  // leaves the file owned by whoever runs the program, which is all a user
  // without that right can have. The permission bits always; the owner
  // keeps the right to write, so that the program can still add to its own
  // file (a mode without it is given when the file takes the list's place).
  int owned = fchown(Fd(h), st.st_uid, st.st_gid);
  (void)owned;
  if (fchmod(Fd(h), (st.st_mode & 07777) | S_IWUSR) != 0) return DosErrorFromErrno(errno, "", false);
  return 0;
}

int DuplicateFileHandle(const FileHandle& h, FileHandle& copy) {
  int fd = fcntl(Fd(h), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return DosErrorFromErrno(errno, "", false);  // 4: too many open files
  FileHandleAccess::Set(copy, fd);
  return 0;
}

int LockHandle(const FileHandle& h) {
  for (;;) {
    if (flock(Fd(h), LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return kDosSharingViolation;
    return DosErrorFromErrno(errno, "", false);
  }
}

namespace {
void IdentityFrom(const struct stat& st, FileIdentity& id) {
  id.device = static_cast<uint64_t>(st.st_dev);
  id.number = static_cast<uint64_t>(st.st_ino);
  id.links = static_cast<uint64_t>(st.st_nlink);
  id.size = static_cast<uint64_t>(st.st_size);
  id.changed = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
}
}  // namespace

int HandleIdentity(const FileHandle& h, FileIdentity& id) {
  struct stat st;
  if (fstat(Fd(h), &st) != 0) return RunErrorFromErrno(errno, false);
  IdentityFrom(st, id);
  return 0;
}

int NameIdentity(const std::string& name, FileIdentity& id) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return DosErrorFromErrno(errno, name, false);
  IdentityFrom(st, id);
  return 0;
}

}  // namespace filsift
