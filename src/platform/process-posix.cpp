// Starting the command interpreter and waiting for it; the process's
// standard handles and its end.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizer build checks for leaks at the program's end.
#if defined(__SANITIZE_ADDRESS__)
#define FILSIFT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FILSIFT_LEAK_CHECK 1
#endif
#endif
#if FILSIFT_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/dos.h"
#include "platform/posix_internal.h"
#include "platform/signals.h"

extern char** environ;

namespace filsift {
namespace {

// There is no timed waitpid: a timed wait looks at the child this often.
constexpr int kWaitSliceMs = 50;

void SleepMs(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

int ResultWordOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 0x100 | WTERMSIG(status);
  return 0x200;
}

// Starts the program argv[0] with vfork(): the child borrows the program's
// memory, the calling thread stopped, until it runs the program or ends,
// and makes no stack of its own, which posix_spawn maps and unmaps for
// every child (an unmapping another processor must be told of, dear in a
// virtual machine). Between the two the child makes system calls only, on
// what was made ready before: every signal blocked while it has handlers,
// it sets those of `setDefault` (all that have one among them) to their
// default, takes `mask`, and runs the program. 0, or the errno that kept
// the program from running, the child then waited for.
#if FILSIFT_SYSTEM_CALLS
int StartChild(char* const argv[], const sigset_t& setDefault, const sigset_t& mask, pid_t& pid) {
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  volatile int execError = 0;
  const pid_t child = vfork();
  if (child == 0) {
    for (int sig = 1; sig < NSIG; ++sig)
      if (sigismember(&setDefault, sig) == 1) (void)sigaction(sig, &byDefault, nullptr);
    (void)sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(argv[0], argv, environ);
    execError = errno;
    _exit(127);
  }
  const int forkError = child < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (child < 0) return forkError;
  if (execError == 0) {
    pid = child;
    return 0;
  }
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return execError;
}
#else
// POSIX.1-2008 has no vfork(): posix_spawn does the same in one call, the
// signals of `setDefault` at their default and `mask` taken in the child.
// It reports an interpreter that cannot run where the system can tell
// (glibc, the BSDs and macOS do); elsewhere the child ends with 127.
int StartChild(char* const argv[], const sigset_t& setDefault, const sigset_t& mask, pid_t& pid) {
  posix_spawnattr_t attr;
  int err = posix_spawnattr_init(&attr);
  if (err != 0) return err;
  err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (err == 0) err = posix_spawnattr_setsigdefault(&attr, &setDefault);
  if (err == 0) err = posix_spawnattr_setsigmask(&attr, &mask);
  if (err == 0) err = posix_spawn(&pid, argv[0], nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return err;
}
#endif

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The path is an argument of its own: no shell parses it.
bool BatchPathUsable(const std::string&) { return true; }

int StartBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                   ChildProcess& child) {
  char* const argv[] = {const_cast<char*>(interpreter.c_str()), const_cast<char*>(batch.c_str()),
                        const_cast<char*>(name.c_str()), nullptr};
  sigset_t setDefault, mask;
  SignalsForChild(setDefault, mask);
  pid_t pid;
  int err = StartChild(argv, setDefault, mask, pid);
  if (err != 0) return DosErrorFromErrno(err, interpreter, false);
  child.id = pid;
  return kDosOk;
}

ChildWait WaitForChild(ChildProcess& child, int ms, int& resultWord) {
  const auto pid = static_cast<pid_t>(child.id);
  int status = 0;
  if (ms == kUntilEnd) {
    // A signal's handler (installed without SA_RESTART) cuts the wait short.
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) {
      resultWord = ResultWordOf(status);
      return ChildWait::kEnded;
    }
    return r < 0 && errno != EINTR ? ChildWait::kLost : ChildWait::kRunning;
  }
  for (int waited = 0; waited < ms; waited += kWaitSliceMs) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      resultWord = ResultWordOf(status);
      return ChildWait::kEnded;
    }
    if (r < 0 && errno != EINTR) return ChildWait::kLost;
    SleepMs(kWaitSliceMs);
  }
  return ChildWait::kRunning;
}

void PassBreakOn(const ChildProcess& child) {
  int sig = PendingSignal();
  kill(static_cast<pid_t>(child.id), sig != 0 ? sig : SIGTERM);
}

void KillChild(const ChildProcess& child) { kill(static_cast<pid_t>(child.id), SIGKILL); }

bool HoldStandardHandles() {
  bool stdoutClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    if (fd == 1) stdoutClosed = true;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      // Should dup2 fail, the handle stays closed, as it was found.
      (void)dup2(held, fd);
      (void)close(held);
    }
  }
  return stdoutClosed;
}

void WriteErrorNotice(std::string_view text) {
  // Standard error is the last resort: if it cannot take the notice, there
  // is nowhere else to say so.
  ssize_t written = write(2, text.data(), text.size());
  (void)written;
}

void EndProcess(int code) {
#if FILSIFT_LEAK_CHECK
  // _exit skips the leak check the sanitizer runs at a normal exit.
  __lsan_do_leak_check();
#endif
  _exit(code);
}

std::string GetEnvironment(const char* name) {
  const char* v = getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace filsift
