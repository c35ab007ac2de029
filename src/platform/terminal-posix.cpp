// The controlling terminal over /dev/tty and termios.
//
// The program only touches the terminal while it is in its foreground
// process group; a background or nohup run sees no terminal at all, and no
// terminal call here can stop the program with SIGTTOU or SIGTTIN: those are
// blocked around every call, and the foreground is checked first.
//
// The terminal's settings are changed only for a key wait (the run's mode)
// and put back when it ends; the rest of the time the terminal keeps its
// own, and its keys stay with it: nothing is read from it outside a wait.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/signals.h"

namespace filsift {
namespace {

int ttyFd = -1;
bool hungUp = false;   // the terminal went away during the run
termios found{};       // the settings found at start
termios saved{};       // the settings found when the run's mode was last set
bool runMode = false;  // the run's mode is in force

constexpr int kWriteBudgetMs = 1000;
constexpr int kReadSliceMs = 100;

// SIGTTOU and SIGTTIN blocked for the lifetime of the guard: a terminal call
// from the background then fails or succeeds, it never stops the program.
struct JobSignalsBlocked {
  sigset_t old;
  JobSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigaddset(&block, SIGTTIN);
    sigprocmask(SIG_BLOCK, &block, &old);
  }
  ~JobSignalsBlocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  JobSignalsBlocked(const JobSignalsBlocked&) = delete;
  JobSignalsBlocked& operator=(const JobSignalsBlocked&) = delete;
};

bool Foreground() { return tcgetpgrp(ttyFd) == getpgrp(); }

bool Usable() { return ttyFd >= 0 && !hungUp; }

// From a signal handler: only async-signal-safe calls, and SIGTTOU blocked
// so that a run in the background is not stopped on its way out.
void RestoreFromSignal() {
  if (ttyFd < 0 || !runMode) return;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetattr(ttyFd, TCSANOW, &saved);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Started under nohup (hang-up ignored): the run is meant to outlive the
// terminal, so it does not use it.
bool HangUpIgnored() {
  struct sigaction sa {};
  return sigaction(SIGHUP, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
}

// Standard output into a pipe (filsift | less): the program at the other
// end may be a pager, which owns the terminal while it runs, saves its
// settings at its start and reads its keys. The run leaves the terminal to
// it, so that the two never take each other's keys and the pager never
// saves settings that are not the terminal's own.
bool StdOutIsPipe() {
  struct stat st {};
  return fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

bool TerminalOpen() {
  if (ttyFd >= 0) return !hungUp;
  if (HangUpIgnored() || StdOutIsPipe()) return false;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  JobSignalsBlocked guard;
  if (tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &found) != 0) {
    close(fd);
    return false;
  }
  saved = found;
  ttyFd = fd;
  // A last resort for an end that bypasses the run's own exit path; the
  // exit path restores first, and a second restore does nothing.
  std::atexit(TerminalRestoreSaved);
  // And for an end by a signal that the program does not catch for itself.
  SetFatalSignalRestore(RestoreFromSignal);
  return true;
}

bool TerminalPresent() { return Usable(); }

bool StdOutIsAnyTerminal() { return isatty(1) == 1; }

bool StdOutIsTerminal() {
  if (!Usable() || isatty(1) != 1) return false;
  // Only the controlling terminal of our session answers with our session.
  pid_t sid = tcgetsid(1);
  return sid != -1 && sid == getsid(0);
}

void TerminalSetRunMode() {
  if (!Usable()) return;
  JobSignalsBlocked guard;
  if (!Foreground()) return;
  // The settings to give back are those in force now, whatever changed
  // them since the start; once in the run's mode (set again after a stop)
  // they are the ones saved when it began.
  if (!runMode) {
    termios now{};
    if (tcgetattr(ttyFd, &now) == 0) saved = now;
  }
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // Enter reads as 13, as on the PC.
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(ttyFd, TCSANOW, &t) == 0) runMode = true;
}

void TerminalRestoreSaved() {
  if (ttyFd < 0 || !runMode) return;
  // Put back also from the background: the program changed the settings,
  // so it gives them back whatever happened in between.
  JobSignalsBlocked guard;
  tcsetattr(ttyFd, TCSANOW, &saved);
  runMode = false;
}

int TerminalRows() {
  if (!Usable()) return 25;
  winsize ws{};
  if (ioctl(ttyFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return 25;
  return std::min<int>(ws.ws_row, 255);
}

bool TerminalLineFeedReturns() {
  if (ttyFd < 0) return true;
  return (found.c_oflag & OPOST) != 0 && (found.c_oflag & ONLCR) != 0;
}

void TerminalWrite(std::string_view bytes) {
  if (!Usable() || bytes.empty()) return;
  JobSignalsBlocked guard;
  if (!Foreground()) return;
  int64_t deadline = SteadyMs() + kWriteBudgetMs;
  while (!bytes.empty()) {
    ssize_t n = write(ttyFd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;
    int64_t left = deadline - SteadyMs();
    if (left <= 0) return;
    pollfd p{ttyFd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) {
      if (errno != EINTR) return;
      continue;
    }
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hungUp = true;
      return;
    }
  }
}

size_t TerminalRead(char* buffer, size_t size, int timeoutMs) {
  if (!Usable() || size == 0) return 0;
  if (!runMode) {
    // Outside a key wait the keys stay with the terminal: the next wait, or
    // the shell after the run, reads them. A caller that meant to wait is
    // not left spinning.
    if (timeoutMs != 0) poll(nullptr, 0, timeoutMs < 0 ? kReadSliceMs : std::min(timeoutMs, kReadSliceMs));
    return 0;
  }
  int64_t deadline = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
  for (;;) {
    int slice = kReadSliceMs;
    if (deadline >= 0) slice = static_cast<int>(std::clamp<int64_t>(deadline - SteadyMs(), 0, kReadSliceMs));
    pollfd p{ttyFd, POLLIN, 0};
    int ready = poll(&p, 1, slice);
    if (ready > 0 && (p.revents & POLLIN) == 0 &&
        (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hungUp = true;
      return 0;
    }
    if (ready > 0) {
      JobSignalsBlocked guard;
      if (Foreground()) {
        ssize_t n = read(ttyFd, buffer, size);
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EIO && Foreground()) {
          hungUp = true;
          return 0;
        }
        // Nothing after all (or an end-of-file in canonical mode): do not
        // spin on it; wait out the slice.
        if (n == 0) poll(nullptr, 0, slice);
      } else {
        poll(nullptr, 0, slice);
      }
    }
    if (PendingSignal() != 0) return 0;
    if (deadline >= 0 && SteadyMs() >= deadline) return 0;
  }
}

bool TerminalHasCursorControl() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace filsift
