// DOS file services over POSIX.
#include "platform/dos.h"
#include "platform/posix_internal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace filsift {
namespace {

// The directory to open for a path: everything before its last "/", "."
// for a bare name, "/" for a name in the root. (Unlike DirOf, which keeps
// the "/" and gives nothing for a bare name.)
std::string ContainingDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsReadOnlyMode(const struct stat& st, const std::string& name) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  if (access(name.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) return true;
  return false;
}

bool IsHiddenName(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t first = slash == std::string::npos ? 0 : slash + 1;
  return first < name.size() && name[first] == '.';
}


}  // namespace

int DosErrorFromErrno(int err, const std::string& path, bool creating) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT: {
      struct stat st;
      std::string dir = ContainingDirectory(path);
      if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosFileNotFound;
      return kDosPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kDosAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOMEM:
      return kDosNoMemory;
    case EROFS:
      return kDosWriteProtected;
    case EBUSY:
    case ETXTBSY:
      return kDosSharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return creating ? kDosDiskFull : kDosGeneralFailure;
    case EEXIST:
      return kDosFileExists;
    default:
      return kDosGeneralFailure;
  }
}

int RunErrorFromErrno(int err, bool writing) {
  if (writing) {
    switch (err) {
      case ENOSPC:
      case EFBIG:
      case EDQUOT:
        return kRteDiskWrite;
      case EROFS:
        return kRteWriteProtected;
      case EIO:
        return kRteGeneralFailure;
      case EBADF:
        return kRteNotOpen;
      default:
        return DosErrorFromErrno(err, "", false);
    }
  }
  if (err == EIO) return kRteGeneralFailure;
  if (err == EBADF) return kRteNotOpen;
  return kRteDiskRead;
}

bool IsReadOnlyFile(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 && IsReadOnlyMode(st, name);
}

int FileAttributesOf(const std::string& name, unsigned& attributes) {
  attributes = 0;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return DosErrorFromErrno(errno, name, false);
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    attributes |= kAttrSystem;
  }
  if (IsHiddenName(name)) attributes |= kAttrHidden;
  if (IsReadOnlyMode(st, name)) attributes |= kAttrReadOnly;
  return kDosOk;
}

int DeleteNamedFile(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) != 0) return DosErrorFromErrno(errno, name, false);
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  // unlink alone would remove a write-protected file; DOS refuses it.
  if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st, name)) return kDosAccessDenied;
  if (unlink(name.c_str()) != 0) return DosErrorFromErrno(errno, name, false);
  return kDosOk;
}

int DeleteOwnFile(const std::string& name) {
  if (unlink(name.c_str()) != 0) return DosErrorFromErrno(errno, name, false);
  return kDosOk;
}

int RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno, from, false);
  return kDosOk;
}

int ExchangeFiles(const std::string& from, const std::string& to, bool& exchanged) {
  exchanged = false;
#if defined(__linux__) && FILSIFT_SYSTEM_CALLS && defined(RENAME_EXCHANGE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    exchanged = true;
    return kDosOk;
  }
  // A file system (or a kernel) without the exchange: the plain rename.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return DosErrorFromErrno(errno, from, false);
#endif
  return RenameFile(from, to);
}

int64_t RegularFileSize(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool CurrentDirectory(std::string& dir) {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return false;
  dir = buf;
  return true;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool NamesStandardOutput(const std::string& name) {
  struct stat out, named;
  // Devices, pipes and FIFOs are refused as outputs anyway.
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode) || stat(name.c_str(), &named) != 0) return false;
  return out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

std::string ResolveLinkTarget(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = realpath(name.c_str(), nullptr);
  if (real == nullptr) return name;
  std::string target = real;
  free(real);
  return target;
}

std::string MountPointOf(const std::string& name) {
  struct stat st;
  std::string path = name;
  while (stat(path.c_str(), &st) != 0) {
    if (path == "/" || path.empty()) return "0";
    path = ContainingDirectory(path);
  }
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "0";
  path = real;
  free(real);
  dev_t dev = st.st_dev;
  // Climb while the parent lies on the same file system.
  while (path != "/") {
    std::string parent = ContainingDirectory(path);
    struct stat ps;
    if (stat(parent.c_str(), &ps) != 0 || ps.st_dev != dev) break;
    path = parent;
  }
  return path;
}

int SyncDirectoryOf(const std::string& name) {
  // A directory the program may write in but not read cannot be opened to
  // be flushed: the flush cannot be asked for, and is left to the system.
  // Any other failure to open it is a failure of the flush.
  int fd = open(ContainingDirectory(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return 0;
    return RunErrorFromErrno(errno, true);
  }
  int rc = 0;
  // Some file systems cannot flush a directory at all (EINVAL, ENOTSUP): the
  // flush cannot be asked for there. Every other failure is one.
  if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) rc = RunErrorFromErrno(errno, true);
  close(fd);
  return rc;
}

int PrepareReplacement(const std::string& temp, const std::string& model) {
  int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, temp, false);
  struct stat want, have;
  bool changed = false;
  if (stat(model.c_str(), &want) == 0 && fstat(fd, &have) == 0) {
    // Owner and group only where allowed: a refusal (EPERM when not root)
    // leaves the new list owned by whoever runs the program, which is all a
    // user without that right can have. The permission bits always.
    if ((have.st_uid != want.st_uid || have.st_gid != want.st_gid) &&
        fchown(fd, want.st_uid, want.st_gid) == 0)
      changed = true;
    if ((have.st_mode & 07777) != (want.st_mode & 07777)) {
      if (fchmod(fd, want.st_mode & 07777) != 0) {
        int err = errno;
        close(fd);
        return DosErrorFromErrno(err, temp, false);
      }
      changed = true;
    }
  }
  // What the closing flush did not commit is flushed now.
  if (changed && fsync(fd) != 0) {
    int err = errno;
    close(fd);
    return RunErrorFromErrno(err, true);
  }
  close(fd);
  return 0;
}

}  // namespace filsift
