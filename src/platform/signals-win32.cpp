// Ctrl-Break as Windows delivers it: the console control handler records
// the event and does nothing else; the program acts on it at its next read,
// write or wait (PollBreak, above this layer).
//
// Ctrl-Break, and the console's window closed, the user logging off or the
// system shutting down, are the platform's break (the run ends with 255 and
// the shutdown report). Ctrl-C is a key, as on the PC with BREAK off: the
// handler keeps it for the keyboard, which reads it as the key Ctrl-C at
// the pass's next poll or in the batch question.
#include "platform/win32_internal.h"

#include "platform/signals.h"

namespace filsift {

// The events as numbers of their own, recorded as the signal.
std::atomic<int> recordedBreak{0};

namespace {

volatile LONG ctrlC = 0;
volatile LONG childRuns = 0;
FatalRestore fatalRestore = nullptr;

// How long the handler holds an ending console (window closed, log-off,
// shut-down) for the run to reach its exit path: Windows ends the process
// when the handler returns, and after about five seconds in any case.
constexpr DWORD kEndingGraceMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // The child, which shares the console, gets its own; ours is a key
      // only while no child runs.
      if (childRuns == 0) InterlockedExchange(&ctrlC, 1);
      return TRUE;
    case CTRL_BREAK_EVENT:
      if (childRuns == 0) recordedBreak.exchange(static_cast<int>(event) + 1);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      recordedBreak.exchange(static_cast<int>(event) + 1);
      // The run ends itself meanwhile (EndProcess ends this thread too).
      Sleep(kEndingGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI OnFault(EXCEPTION_POINTERS*) {
  if (fatalRestore != nullptr) fatalRestore();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallBreakSignals() {
  (void)SetConsoleCtrlHandler(OnConsoleEvent, TRUE);  // without a console there is no event to catch
  (void)SetUnhandledExceptionFilter(OnFault);          // returns the filter before, not a result
  // No system error boxes that wait for a click in an unattended run: a
  // drive that is not ready fails the call instead (150 + its number).
  (void)SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void ClearBreak() { recordedBreak.exchange(0); }

void SetFatalSignalRestore(FatalRestore restore) { fatalRestore = restore; }

bool TakeContinued() { return false; }

void IgnoreInteractiveSignals() { InterlockedExchange(&childRuns, 1); }
void RestoreInteractiveSignals() { InterlockedExchange(&childRuns, 0); }

bool TakeTypedInterrupt() { return InterlockedExchange(&ctrlC, 0) != 0; }

}  // namespace filsift
