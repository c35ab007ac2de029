// Break signals: recorded here, acted on by the run at its next read, write
// or wait.
#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

#include "platform/posix_internal.h"

namespace filsift {

std::atomic<int> recordedBreak{0};

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int kFatalSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSEGV,
                                 SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS};

volatile sig_atomic_t continued = 0;
volatile sig_atomic_t typedInterrupt = 0;
FatalRestore fatalRestore = nullptr;
bool defaultAtStart[NSIG];
sigset_t maskAtStart;

extern "C" void RecordBreak(int sig) { recordedBreak.store(sig, std::memory_order_relaxed); }

// SIGINT: sent by a process it is a break; sent by the terminal driver it is
// the Ctrl-C key typed while the terminal's signal keys were on.
extern "C" void RecordInterrupt(int sig, siginfo_t* info, void*) {
  if (info != nullptr && !SentByProcess(info->si_code, info->si_pid)) typedInterrupt = 1;
  else recordedBreak.store(sig, std::memory_order_relaxed);
}

extern "C" void RecordContinue(int) { continued = 1; }

// The handler was reset to the default on entry (SA_RESETHAND): once what
// start-up changed is given back, the signal ends the process as it would
// have.
extern "C" void EndOnFatal(int sig) {
  if (fatalRestore != nullptr) fatalRestore();
  raise(sig);
}

void SetDisposition(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// No SA_RESTART: a blocking call returns, and the run acts on the signal.
void Catch(int sig) {
  if (sig != SIGINT) {
    SetDisposition(sig, RecordBreak);
    return;
  }
  struct sigaction sa = {};
  sa.sa_sigaction = RecordInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(sig, &sa, nullptr);
}

// The handler in force, as found.
void (*Disposition(int sig))(int) {
  struct sigaction old;
  sigaction(sig, nullptr, &old);
  return old.sa_handler;
}

}  // namespace

// The codes differ between systems (SI_USER is 0 on Linux, 0x10001 on the
// BSDs and macOS; the terminal's is Linux's SI_KERNEL, 0x80, or another
// system's own), so only what POSIX names is read: kill() gives SI_USER,
// sigqueue() SI_QUEUE, and a signal a process sent names the sender in
// si_pid (Linux's tkill too). The terminal driver names no process. A
// sender in another PID namespace shows as si_pid 0, but its code is still
// SI_USER or SI_QUEUE.
bool SentByProcess(int code, pid_t sender) { return code == SI_USER || code == SI_QUEUE || sender != 0; }

void InstallBreakSignals() {
  sigprocmask(SIG_SETMASK, nullptr, &maskAtStart);
  for (int sig : kBreakSignals) {
    void (*found)(int) = Disposition(sig);
    defaultAtStart[sig] = found == SIG_DFL;
    // A signal ignored at start (nohup, a background job) stays ignored.
    if (found != SIG_IGN) Catch(sig);
  }
  for (int sig : kIgnoredSignals) {
    defaultAtStart[sig] = Disposition(sig) == SIG_DFL;
    SetDisposition(sig, SIG_IGN);
  }
  for (int sig : kFatalSignals)
    if (Disposition(sig) == SIG_DFL) SetDisposition(sig, EndOnFatal, SA_RESETHAND | SA_NODEFER);
  SetDisposition(SIGCONT, RecordContinue, SA_RESTART);
  // Inherited "ignore" for SIGCHLD would make the system reap every child
  // itself, so that no batch run could be waited for; the program and its
  // children run with the default.
  SetDisposition(SIGCHLD, SIG_DFL);
  // The break signals must reach the program even if the caller blocked them.
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int sig : kBreakSignals) sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void SetFatalSignalRestore(FatalRestore restore) { fatalRestore = restore; }

bool TakeContinued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

bool TakeTypedInterrupt() {
  if (typedInterrupt == 0) return false;
  typedInterrupt = 0;
  return true;
}

void ClearBreak() { recordedBreak.store(0, std::memory_order_relaxed); }

void IgnoreInteractiveSignals() {
  for (int sig : {SIGINT, SIGQUIT})
    if (Disposition(sig) != SIG_IGN) SetDisposition(sig, SIG_IGN);
}

void RestoreInteractiveSignals() {
  for (int sig : {SIGINT, SIGQUIT}) {
    if (defaultAtStart[sig]) Catch(sig);
  }
}

void SignalsForChild(sigset_t& setDefault, sigset_t& mask) {
  // Every handler is looked for once, at the first child: the program's
  // own, and any a library installed before it started (a sanitizer's).
  // All are in place by then; the program later gives only SIGINT and
  // SIGQUIT back their own, which were default at start.
  static sigset_t handled;
  static bool looked = false;
  if (!looked) {
    sigemptyset(&handled);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction sa;
      if (sigaction(sig, nullptr, &sa) != 0) continue;
      const bool handler = (sa.sa_flags & SA_SIGINFO) != 0
                               ? sa.sa_sigaction != nullptr
                               : sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
      if (handler) sigaddset(&handled, sig);
    }
    looked = true;
  }
  setDefault = handled;
  for (int sig : kBreakSignals)
    if (defaultAtStart[sig]) sigaddset(&setDefault, sig);
  for (int sig : kIgnoredSignals)
    if (defaultAtStart[sig]) sigaddset(&setDefault, sig);
  mask = maskAtStart;
}

}  // namespace filsift
