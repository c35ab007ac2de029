// The fault injector, preloaded into the program by the tests (LD_PRELOAD).
// It stands in for the file calls of the C library, counts the calls on the
// test's files per operation, and at the call positions its plan names
// fails the call, kills the process, or acts as another program would. See
// fault_shim.h.
#include "fault_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using filsift::fault::Op;
namespace fault = filsift::fault;

namespace {

// Null means the shim is idle: Under and TrackedFd then answer false and every call goes straight
// to the C library. Setup alone sets it, either to a private block built from a plan or to a
// shared mapping of a file.
fault::State* state = nullptr;
char dir[1024];
size_t dirLen = 0;

constexpr int kMaxFd = 1024;
enum Kind : unsigned char { kNone = 0, kFile = 1, kDirectory = 2 };
// These three tables are indexed by descriptor. fdPath and fdFlags mean something only while the
// tracked entry is not kNone, and descriptors from kMaxFd up are never followed, so their calls
// pass uncounted.
Kind tracked[kMaxFd];
char fdPath[kMaxFd][1024];
int fdFlags[kMaxFd];

// An error by its name (EIO) or number.
int ErrorNamed(const char* name) {
  // Names are tried first, over the errors 1 to 255, with gaps in the numbering skipped as null.
  // On Linux "EIO" gives 5.
  for (int e = 1; e < 256; ++e) {
    const char* n = strerrorname_np(e);
    if (n != nullptr && strcmp(n, name) == 0) return e;
  }
  // What matched no name must be a positive number to its last character: "5" gives 5, while "5x",
  // "0" and "-1" give 0, which ParseRule refuses.
  char* end = nullptr;
  long n = strtol(name, &end, 10);
  return end != name && *end == '\0' && n > 0 ? static_cast<int>(n) : 0;
}

// The answer -1 for an unknown name is what ParseRule tests for, since 0 is a valid operation.
int OpNamed(const char* name) {
  for (int op = 0; op < fault::kOpCount; ++op)
    if (strcmp(fault::OpName(op), name) == 0) return op;
  return -1;
}

// One rule of FILSIFT_FAULT, "<operation>[@<operation>]:<position>[+]:<action>".
bool ParseRule(char* text, fault::Rule& rule) {
  // The text is cut in place at its first two colons, so the caller must hand over a writable
  // copy. A rule with fewer than two colons is refused before anything is changed.
  char* position = strchr(text, ':');
  char* action = position != nullptr ? strchr(position + 1, ':') : nullptr;
  if (action == nullptr) return false;
  *position++ = '\0';
  *action++ = '\0';
  // The operation is already cut off from the rest here, so an "@" further on in the rule is not
  // taken for this one.
  if (char* from = strchr(text, '@')) {
    *from++ = '\0';
    rule.from = OpNamed(from);
    if (rule.from < 0) return false;
  }
  rule.op = OpNamed(text);
  char* end = nullptr;
  // For the position "3+", strtoul stops at the "+", persist becomes 1 and end moves on to the
  // terminator, leaving nth at 3. A "+" alone moves end past position as well, so it is the test
  // for zero that refuses it. Zero could never come due anyway, as Hit counts from 1.
  unsigned long nth = strtoul(position, &end, 10);
  rule.persist = *end == '+' ? 1 : 0;
  if (rule.persist != 0) ++end;
  rule.nth = static_cast<uint32_t>(nth);
  if (rule.op < 0 || end == position || *end != '\0' || nth == 0) return false;
  // A plan can name only these two actions or an error. The kill actions have no spelling here and
  // reach Hit only through a shared state.
  if (strcmp(action, "append") == 0) {
    rule.action = fault::kAppend;
  } else if (strcmp(action, "lockprobe") == 0) {
    rule.action = fault::kLockProbe;
  } else {
    rule.action = fault::kFail;
    rule.err = ErrorNamed(action);
    if (rule.err == 0) return false;
  }
  return true;
}

// An unset variable is no failure and leaves the target as it was. False means the value did not
// fit, so a cut-off name or text is never used.
bool Copy(char* to, size_t size, const char* variable) {
  const char* v = getenv(variable);
  return v == nullptr || static_cast<size_t>(snprintf(to, size, "%s", v)) < size;
}

// The plan of FILSIFT_FAULT (see fault_shim.h), into a state of the
// process's own.
fault::State* StateFromPlan(const char* plan) {
  // The mapping is private, so a forked child counts on in its own copy from where the parent
  // stood.
  void* map = mmap(nullptr, sizeof(fault::State), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  auto* st = new (map) fault::State;
  char text[512];
  // strtok_r writes into its text, and the environment must stay as it is, so the plan is copied
  // first. One of 512 characters or more is refused, not cut short.
  if (static_cast<size_t>(snprintf(text, sizeof text, "%s", plan)) >= sizeof text) return nullptr;
  char* save = nullptr;
  // strtok_r skips empty pieces, so "a;;b;" holds two rules. A plan of semicolons alone ends with
  // ruleCount 0 and is refused below.
  for (char* rule = strtok_r(text, ";", &save); rule != nullptr; rule = strtok_r(nullptr, ";", &save)) {
    if (st->ruleCount == fault::kMaxRules || !ParseRule(rule, st->rules[st->ruleCount])) return nullptr;
    ++st->ruleCount;
  }
  if (st->ruleCount == 0 || !Copy(st->file, sizeof st->file, "FILSIFT_FAULT_FILE") ||
      !Copy(st->text, sizeof st->text, "FILSIFT_FAULT_TEXT") ||
      !Copy(st->probeOut, sizeof st->probeOut, "FILSIFT_FAULT_PROBE_OUT"))
    return nullptr;
  return st;
}

// Runs once, whoever calls first. Under and TrackedFd call it too, because the constructor of
// another library may use files before Init has run. The flag is set before the work, so an
// attempt that fails is not repeated.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* d = getenv("FILSIFT_FAULT_DIR");
  const char* s = getenv("FILSIFT_FAULT_STATE");
  const char* plan = getenv("FILSIFT_FAULT");
  // Without a directory, or without both a state and a plan, the shim stays idle. Where both are
  // given, the state file wins and the plan is not read.
  if (d == nullptr || (s == nullptr && plan == nullptr)) return;
  snprintf(dir, sizeof dir, "%s", d);
  dirLen = strlen(dir);
  while (dirLen > 1 && dir[dirLen - 1] == '/') dir[--dirLen] = '\0';
  if (s == nullptr) {
    state = StateFromPlan(plan);
    // A plan that does not parse must not pass for one that found nothing.
    if (state == nullptr) {
      static const char msg[] = "fault injector: FILSIFT_FAULT does not parse\n";
      // Raw system calls keep the message and the exit clear of the shim's own functions.
      // exit_group ends the process at once, with no exit handlers run.
      syscall(SYS_write, 2, msg, sizeof msg - 1);
      syscall(SYS_exit_group, 125);
    }
    return;
  }
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, s, O_RDWR | O_CLOEXEC));
  if (fd < 0) return;
  // The shared mapping carries the counts back to whoever else maps the file, and they outlast
  // this process even when a rule kills it.
  void* map = mmap(nullptr, sizeof(fault::State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  syscall(SYS_close, fd);
  if (map == MAP_FAILED) return;
  state = static_cast<fault::State*>(map);
  // The magic is checked before any rule is used. A file that does not carry it leaves the shim
  // idle.
  if (state->magic != fault::kMagic) state = nullptr;
}

__attribute__((constructor)) void Init() { Setup(); }

template <typename F>
F Real(F& slot, const char* name) {
  // RTLD_NEXT finds the definition that comes after the shim in the search order; a plain lookup
  // by name could find the shim's own function and call it without end. Each caller keeps its own
  // slot, so the lookup is made once per function.
  if (slot == nullptr) slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return slot;
}

// The shim's own looks at a file, neither counted nor acted on: the C
// library's calls themselves, in their 64-bit form, which is what a 32-bit
// system's large-file build calls too (the shim is built without it, so
// that both forms are names of their own).
int RawStat(const char* path, struct stat64* st) {
  static int (*real)(int, const char*, struct stat64*, int) = nullptr;
  return Real(real, "fstatat64")(AT_FDCWD, path, st, 0);
}
int RawFstat(int fd, struct stat64* st) {
  static int (*real)(int, struct stat64*) = nullptr;
  return Real(real, "fstat64")(fd, st);
}

// The absolute form of a name as the program gave it (relative names are
// taken against the working directory, or the directory of `at`).
bool Under(int at, const char* path, char* full, size_t size) {
  Setup();
  if (state == nullptr || path == nullptr) return false;
  int n;
  if (path[0] == '/') {
    n = snprintf(full, size, "%s", path);
  } else if (at != AT_FDCWD && at >= 0 && at < kMaxFd && tracked[at] != kNone) {
    n = snprintf(full, size, "%s/%s", fdPath[at], path);
  } else {
    char cwd[1024];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    n = snprintf(full, size, "%s/%s", cwd, path);
  }
  // A name too long for the buffer counts as outside the directory, so its call goes through
  // uncounted.
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  // The character after the prefix must end the name or be a slash: with the directory "/tmp/a",
  // both "/tmp/a" and "/tmp/a/x" match but "/tmp/ab" does not. The comparison is of text alone;
  // links and ".." are not resolved.
  return strncmp(full, dir, dirLen) == 0 && (full[dirLen] == '/' || full[dirLen] == '\0');
}

bool TrackedFd(int fd) {
  Setup();
  return state != nullptr && fd >= 0 && fd < kMaxFd && tracked[fd] != kNone;
}

void Track(int fd, const char* full, bool directory, int flags) {
  if (fd < 0 || fd >= kMaxFd) return;
  if (snprintf(fdPath[fd], sizeof fdPath[fd], "%s", full) >= static_cast<int>(sizeof fdPath[fd])) return;
  fdFlags[fd] = flags;
  struct stat64 st;
  // The caller judged by the name before the open. This look at the open descriptor settles the
  // kind, on which SyncCall depends to tell a directory's fsync from a file's.
  if (!directory && RawFstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) directory = true;
  tracked[fd] = directory ? kDirectory : kFile;
}

[[noreturn]] void KillSelf() {
  // SIGKILL cannot be caught, so no buffer is flushed and no destructor runs, as in a real sudden
  // death. The loop keeps the function from returning before the signal takes effect.
  syscall(SYS_kill, getpid(), SIGKILL);
  for (;;) pause();
}

// What another program does at the moment, by system calls of the shim's
// own, which are neither counted nor acted on.
void Append() {
  // O_APPEND puts the text at the end of the file as it is at that moment, and the program's own
  // descriptors keep their offsets.
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, state->file, O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd < 0) return;
  syscall(SYS_write, fd, state->text, strlen(state->text));
  syscall(SYS_close, fd);
}

void ProbeLock() {
  const char* answer = "none\n";
  int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, state->file, O_RDONLY | O_CLOEXEC));
  if (fd >= 0) {
    // A flock lock belongs to the open file, not to the process, so this fresh open conflicts even
    // with a lock the program itself holds. LOCK_NB answers at once where waiting would hang the
    // program. If the lock was granted, the close gives it back.
    answer = syscall(SYS_flock, fd, LOCK_EX | LOCK_NB) == 0 ? "free\n" : "locked\n";
    syscall(SYS_close, fd);
  }
  // O_TRUNC leaves only the answer of the latest probe; "none" there means that the file could not
  // be opened.
  int out = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, state->probeOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out < 0) return;
  syscall(SYS_write, out, answer, strlen(answer));
  syscall(SYS_close, out);
}

// The rules due after the call of each operation now under way.
uint32_t pendingAfter[fault::kOpCount];

// Counts one call and acts by every rule due at it; true when the call is
// to fail (errno is then set). A kill before the call happens here.
bool Hit(Op op, const char* path, int flags = -1) {
  ++state->counts[op];
  bool fail = false;
  // A call that Hit fails returns to the program without reaching After, so bits from it may still
  // be set and must not carry over to this call.
  pendingAfter[op] = 0;
  for (uint32_t i = 0; i < state->ruleCount && i < fault::kMaxRules; ++i) {
    fault::Rule& r = state->rules[i];
    // A rule with a from operation sleeps until that operation has been counted once, and calls
    // before then do not add to seen. With from B and position 2 on A, the calls A, A, B, A, A
    // fire at the fourth A.
    if (r.op != op || (r.from >= 0 && state->counts[r.from] == 0)) continue;
    uint64_t n = ++r.seen;
    // With nth 3 a plain rule fires at its third matching call alone, and a persistent one at the
    // third and each later one.
    bool due = r.persist != 0 ? n >= r.nth : n == r.nth;
    if (!due) continue;
    // Only the first rule to fire leaves its path and flags. The flags stay at -1 for calls by
    // name, which pass none.
    if (state->fired++ == 0) {
      snprintf(state->firstPath, sizeof state->firstPath, "%s", path);
      state->firstFlags = flags;
    }
    switch (r.action) {
      case fault::kKillBefore:
        KillSelf();
      case fault::kAppend:
        Append();
        break;
      case fault::kKillAfter:
      case fault::kLockProbe:
        // Put off until the real call has been made. If another rule fails this same call, it does
        // not happen at all.
        pendingAfter[op] |= 1u << i;
        break;
      default:
        // Where several failing rules are due at once, the first one's error stands. The loop
        // still goes on, so that later rules are counted and acted on.
        if (!fail) errno = r.err;
        fail = true;
    }
  }
  return fail;
}

// After the call: the kill or the lock probe that follows a call that was
// due.
void After(Op op, bool succeeded) {
  uint32_t due = pendingAfter[op];
  pendingAfter[op] = 0;
  for (uint32_t i = 0; i < state->ruleCount && i < fault::kMaxRules; ++i) {
    if ((due & (1u << i)) == 0) continue;
    // The kill comes whether or not the call succeeded, while a probe needs success. Rules act in
    // their order, so a probe listed after a kill is not reached.
    if (state->rules[i].action == fault::kKillAfter) KillSelf();
    if (succeeded) ProbeLock();
  }
}

// On Linux O_TMPFILE includes the bit of O_DIRECTORY, so the whole mask is compared; a plain
// directory open would otherwise have a mode read that was never passed.
bool WantsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

using OpenAtFn = int (*)(int, const char*, int, ...);
OpenAtFn realOpenAt = nullptr;

int DoOpen(int at, const char* path, int flags, mode_t mode) {
  char full[1024];
  if (!Under(at, path, full, sizeof full)) {
    return Real(realOpenAt, "openat")(at, path, flags, mode);
  }
  struct stat64 st;
  // The operation must be known before Hit, thus before the open, so an existing name is looked at
  // first. A name that does not exist yet counts as a file unless O_DIRECTORY is given.
  bool directory = (flags & O_DIRECTORY) != 0 || (RawStat(full, &st) == 0 && S_ISDIR(st.st_mode));
  Op op = directory ? fault::kDirOpen : fault::kOpen;
  if (Hit(op, full)) return -1;
  int fd = Real(realOpenAt, "openat")(at, path, flags, mode);
  if (fd >= 0) Track(fd, full, directory, flags);
  // Track runs only after success, so a failed open's errno is still intact here. It is kept
  // because a probe in After makes calls of its own.
  int saved = errno;
  After(op, fd >= 0);
  errno = saved;
  return fd;
}

}  // namespace

extern "C" {

// The mode argument exists only where the flags create a file.
#define OPEN_CALL(name, at, params)                \
  int name params {                                \
    mode_t mode = 0;                               \
    if (WantsMode(flags)) {                        \
      va_list ap;                                  \
      va_start(ap, flags);                         \
      mode = static_cast<mode_t>(va_arg(ap, int)); \
      va_end(ap);                                  \
    }                                              \
    return DoOpen(at, path, flags, mode);          \
  }

// The macro body uses path and flags by name, so each parameter list must spell them that way. All
// four forms end in the real openat and share the same counts.
OPEN_CALL(open, AT_FDCWD, (const char* path, int flags, ...))
OPEN_CALL(open64, AT_FDCWD, (const char* path, int flags, ...))
OPEN_CALL(openat, at, (int at, const char* path, int flags, ...))
OPEN_CALL(openat64, at, (int at, const char* path, int flags, ...))

#undef OPEN_CALL

int __open_2(const char* path, int flags) { return DoOpen(AT_FDCWD, path, flags, 0); }
// These are the entry points glibc's fortified headers use for an open without a mode, so there is
// no argument to fetch and 0 is passed.
int __open64_2(const char* path, int flags) { return DoOpen(AT_FDCWD, path, flags, 0); }
int __openat_2(int at, const char* path, int flags) { return DoOpen(at, path, flags, 0); }
int __openat64_2(int at, const char* path, int flags) { return DoOpen(at, path, flags, 0); }

// An injected failure returns -1 with the errno set by Hit, and the real call is never made.
// Otherwise any result from 0 up counts as success, short transfers included, and errno is
// restored after After.
#define FD_CALL(Ret, name, op, params, args, fd)                      \
  Ret name params {                                                   \
    static Ret(*real) params = nullptr;                               \
    if (!TrackedFd(fd)) return Real(real, #name) args;                \
    if (Hit(op, fdPath[fd], fdFlags[fd])) return -1;                  \
    Ret r = Real(real, #name) args;                                   \
    int saved = errno;                                                \
    After(op, r >= 0);                                                \
    errno = saved;                                                    \
    return r;                                                         \
  }

// Forms that share an operation share its count: after a read and a pread, the next read is at
// position 3.
FD_CALL(ssize_t, read, fault::kRead, (int fd, void* buf, size_t n), (fd, buf, n), fd)
FD_CALL(ssize_t, pread, fault::kRead, (int fd, void* buf, size_t n, off_t off), (fd, buf, n, off), fd)
FD_CALL(ssize_t, pread64, fault::kRead, (int fd, void* buf, size_t n, off64_t off), (fd, buf, n, off), fd)
FD_CALL(ssize_t, write, fault::kWrite, (int fd, const void* buf, size_t n), (fd, buf, n), fd)
FD_CALL(ssize_t, pwrite, fault::kWrite, (int fd, const void* buf, size_t n, off_t off), (fd, buf, n, off), fd)
FD_CALL(ssize_t, pwrite64, fault::kWrite, (int fd, const void* buf, size_t n, off64_t off), (fd, buf, n, off), fd)
FD_CALL(int, ftruncate, fault::kFtruncate, (int fd, off_t len), (fd, len), fd)
FD_CALL(int, ftruncate64, fault::kFtruncate, (int fd, off64_t len), (fd, len), fd)
FD_CALL(int, fchmod, fault::kFchmod, (int fd, mode_t mode), (fd, mode), fd)
FD_CALL(int, fchown, fault::kFchown, (int fd, uid_t uid, gid_t gid), (fd, uid, gid), fd)
FD_CALL(int, fstat, fault::kFstat, (int fd, struct stat* st), (fd, st), fd)
FD_CALL(int, fstat64, fault::kFstat, (int fd, struct stat64* st), (fd, st), fd)
FD_CALL(int, flock, fault::kFlock, (int fd, int how), (fd, how), fd)

#undef FD_CALL

// fcntl's third argument, where it has one, is an int or a pointer; it is
// passed on as it came.
static int FcntlCall(int (*&real)(int, int, ...), const char* name, int fd, int cmd, void* arg) {
  // The slot comes in by reference, so fcntl and fcntl64 each keep their own real function.
  if (!TrackedFd(fd)) return Real(real, name)(fd, cmd, arg);
  if (Hit(fault::kFcntl, fdPath[fd], fdFlags[fd])) return -1;
  int r = Real(real, name)(fd, cmd, arg);
  int saved = errno;
  // A copy of a file's descriptor (a hold on it) is that file's too.
  if (r >= 0 && r < kMaxFd && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)) {
    // Each copy has an entry of its own, so closing one descriptor leaves the other tracked. This
    // is done before After, which may kill the process.
    memcpy(fdPath[r], fdPath[fd], sizeof fdPath[r]);
    fdFlags[r] = fdFlags[fd];
    tracked[r] = tracked[fd];
  }
  After(fault::kFcntl, r >= 0);
  errno = saved;
  return r;
}

int fcntl(int fd, int cmd, ...) {
  static int (*real)(int, int, ...) = nullptr;
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return FcntlCall(real, "fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  static int (*real)(int, int, ...) = nullptr;
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return FcntlCall(real, "fcntl64", fd, cmd, arg);
}

static int SyncCall(int fd, int (*&real)(int), const char* name) {
  if (!TrackedFd(fd)) return Real(real, name)(fd);
  // Directories are counted apart from files, so a rule can fail the one sync without touching the
  // other; fdatasync counts together with fsync.
  Op op = tracked[fd] == kDirectory ? fault::kDirFsync : fault::kFsync;
  if (Hit(op, fdPath[fd], fdFlags[fd])) return -1;
  int r = Real(real, name)(fd);
  int saved = errno;
  After(op, r == 0);
  errno = saved;
  return r;
}

int fsync(int fd) {
  static int (*real)(int) = nullptr;
  return SyncCall(fd, real, "fsync");
}

int fdatasync(int fd) {
  static int (*real)(int) = nullptr;
  return SyncCall(fd, real, "fdatasync");
}

int close(int fd) {
  static int (*real)(int) = nullptr;
  if (!TrackedFd(fd)) return Real(real, "close")(fd);
  bool fail = Hit(fault::kClose, fdPath[fd], fdFlags[fd]);
  int saved = errno;
  // Cleared before the real close: once the number is free, another thread's open may receive and
  // track it, and clearing it later would wipe out that new entry.
  tracked[fd] = kNone;
  // Linux releases the descriptor whatever close reports.
  int r = Real(real, "close")(fd);
  if (fail) {
    // Unlike the other calls, a close that is to fail has still been carried out, which may have
    // changed errno, so the value Hit set is put back.
    errno = saved;
    return -1;
  }
  saved = errno;
  After(fault::kClose, r == 0);
  errno = saved;
  return r;
}

// A call counts once if either name lies under the directory, even when both do, and the path
// recorded is the first that does. Calls with one name pass a null `to`. The real call comes as a
// plain function pointer with its arguments behind ctx.
static int PathCall2(Op op, int fromAt, const char* from, int toAt, const char* to, int (*call)(void*), void* ctx) {
  char a[1024], b[1024];
  bool ua = Under(fromAt, from, a, sizeof a);
  bool ub = to != nullptr && Under(toAt, to, b, sizeof b);
  if (!ua && !ub) return call(ctx);
  if (Hit(op, ua ? a : b)) return -1;
  int r = call(ctx);
  int saved = errno;
  After(op, r == 0);
  errno = saved;
  return r;
}

struct RenameArgs {
  int fromAt;
  const char* from;
  int toAt;
  const char* to;
  unsigned flags;
};

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*) = nullptr;
  // Looked up before PathCall2 because the lambda calls `real` directly. It can do so without a
  // capture, and so convert to a plain pointer, only because `real` is static.
  Real(real, "rename");
  RenameArgs args{AT_FDCWD, from, AT_FDCWD, to, 0};
  return PathCall2(fault::kRename, AT_FDCWD, from, AT_FDCWD, to,
                   [](void* c) {
                     auto* x = static_cast<RenameArgs*>(c);
                     return real(x->from, x->to);
                   },
                   &args);
}

int renameat(int fromAt, const char* from, int toAt, const char* to) {
  static int (*real)(int, const char*, int, const char*) = nullptr;
  Real(real, "renameat");
  RenameArgs args{fromAt, from, toAt, to, 0};
  return PathCall2(fault::kRename, fromAt, from, toAt, to,
                   [](void* c) {
                     auto* x = static_cast<RenameArgs*>(c);
                     return real(x->fromAt, x->from, x->toAt, x->to);
                   },
                   &args);
}

int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned) = nullptr;
  Real(real, "renameat2");
  RenameArgs args{fromAt, from, toAt, to, flags};
  return PathCall2(fault::kRename, fromAt, from, toAt, to,
                   [](void* c) {
                     auto* x = static_cast<RenameArgs*>(c);
                     return real(x->fromAt, x->from, x->toAt, x->to, x->flags);
                   },
                   &args);
}

struct StatArgs {
  int at;
  const char* path;
  void* st;
  int flags;
};

// stat and its kin by name; `call` is the real one.
static int StatCall(int at, const char* path, void* st, int flags, int (*call)(void*)) {
  // The arguments live on this stack frame, which is enough because PathCall2 makes the call
  // before it returns.
  StatArgs args{at, path, st, flags};
  return PathCall2(fault::kStat, at, path, AT_FDCWD, nullptr, call, &args);
}

// stat and lstat, each in both sizes: a name and where its facts go.
#define STAT_CALL(name, Stat)                                \
  int name(const char* path, Stat* st) {                     \
    static int (*real)(const char*, Stat*) = nullptr;        \
    Real(real, #name);                                       \
    return StatCall(AT_FDCWD, path, st, 0, [](void* c) {     \
      auto* x = static_cast<StatArgs*>(c);                   \
      return real(x->path, static_cast<Stat*>(x->st));       \
    });                                                      \
  }

// All the calls by name count as kStat, and fstat on a descriptor as kFstat. RawStat adds to
// neither, since it goes past the shim to the library's function.
STAT_CALL(stat, struct stat)
STAT_CALL(stat64, struct stat64)
STAT_CALL(lstat, struct stat)
STAT_CALL(lstat64, struct stat64)

#undef STAT_CALL

// fstatat in both sizes: a name under a directory, and flags.
#define STATAT_CALL(name, Stat)                                          \
  int name(int at, const char* path, Stat* st, int flags) {              \
    static int (*real)(int, const char*, Stat*, int) = nullptr;          \
    Real(real, #name);                                                   \
    return StatCall(at, path, st, flags, [](void* c) {                   \
      auto* x = static_cast<StatArgs*>(c);                               \
      return real(x->at, x->path, static_cast<Stat*>(x->st), x->flags);  \
    });                                                                  \
  }

STATAT_CALL(fstatat, struct stat)
STATAT_CALL(fstatat64, struct stat64)

#undef STATAT_CALL

int unlink(const char* path) {
  static int (*real)(const char*) = nullptr;
  Real(real, "unlink");
  // The rename arguments serve here too, with the one name in from and no second name.
  RenameArgs args{AT_FDCWD, path, AT_FDCWD, nullptr, 0};
  return PathCall2(fault::kUnlink, AT_FDCWD, path, AT_FDCWD, nullptr,
                   [](void* c) { return real(static_cast<RenameArgs*>(c)->from); }, &args);
}

int unlinkat(int at, const char* path, int flags) {
  static int (*real)(int, const char*, int) = nullptr;
  Real(real, "unlinkat");
  // The flags pass through unsigned and back unchanged. They are not looked at, so removing a
  // directory with AT_REMOVEDIR counts as kUnlink as well.
  RenameArgs args{at, path, AT_FDCWD, nullptr, static_cast<unsigned>(flags)};
  return PathCall2(fault::kUnlink, at, path, AT_FDCWD, nullptr,
                   [](void* c) {
                     auto* x = static_cast<RenameArgs*>(c);
                     return real(x->fromAt, x->from, static_cast<int>(x->flags));
                   },
                   &args);
}

}  // extern "C"
