// Starting the command interpreter and waiting for it.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/posix_internal.h"
#include "platform/signals.h"

extern char** environ;

namespace filsift {
namespace {

constexpr int kGraceMs = 5000;

void SleepMs(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// A break signal arrived while the child ran: pass it on, give the child a
// few seconds to end, then kill it, so that the run never hangs on it.
void EndChild(pid_t pid, int& status) {
  int sig = PendingSignal();
  kill(pid, sig != 0 ? sig : SIGTERM);
  for (int waited = 0; waited < kGraceMs; waited += 50) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    SleepMs(50);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int ExecuteAndWait(const std::vector<std::string>& argv, int& resultWord) {
  resultWord = 0;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return kDosNoMemory;
  sigset_t setDefault, mask;
  SignalsForChild(setDefault, mask);
  // The child must start with the dispositions and mask found at start; a
  // child that would inherit the program's own is not started.
  int err = posix_spawnattr_setsigdefault(&attr, &setDefault);
  if (err == 0) err = posix_spawnattr_setsigmask(&attr, &mask);
  if (err == 0)
    err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  if (err == 0) err = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
  // Destroying an initialised attribute object cannot fail in a way that
  // matters here: nothing of it is used again.
  (void)posix_spawnattr_destroy(&attr);
  if (err != 0) return DosErrorFromErrno(err, argv[0], false);

  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return kDosGeneralFailure;
    if (BreakPending()) {
      EndChild(pid, status);
      break;
    }
  }
  if (WIFEXITED(status)) {
    resultWord = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    resultWord = 0x100 | WTERMSIG(status);
  } else {
    resultWord = 0x200;
  }
  return kDosOk;
}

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

void ExitProcess(int code) { _exit(code); }

int RunBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                 int& resultWord) {
  return ExecuteAndWait({interpreter, batch, name}, resultWord);
}

std::string GetEnvironment(const char* name) {
  const char* v = getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace filsift
