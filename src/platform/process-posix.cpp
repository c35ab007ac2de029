// Starting the command interpreter and waiting for it.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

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
  posix_spawnattr_setsigdefault(&attr, &setDefault);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid;
  int err = posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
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

std::string GetEnvironment(const char* name) {
  const char* v = getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace filsift
