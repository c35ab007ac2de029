// Ctrl-Break as the platform catches it: SIGINT sent by a process (kill),
// SIGTERM, SIGHUP and SIGQUIT are recorded by a handler that does nothing
// else; the program acts on them at its next write or wait, or a read they
// interrupt, above this layer (PollBreak). A SIGINT sent by the terminal
// (Ctrl-C typed while its signal keys are on, as during the pass) is no
// break: it is kept as the Ctrl-C key, for the keyboard to hand out.
// SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a file-size
// limit shows as a write error.
#pragma once

#include <atomic>

namespace filsift {

// Records the dispositions found at start and installs the handlers. A
// signal that was ignored at start (nohup, a background job) stays ignored.
void InstallBreakSignals();

// The break signal recorded and not yet acted on, 0 when none (on Windows
// the console event's number plus one). Only the handler and ClearBreak
// write it. It stands here so that a look at it is one load: the run looks
// after every line it writes.
extern std::atomic<int> recordedBreak;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler writes it");

// The signal number recorded, 0 when none.
inline int PendingSignal() { return recordedBreak.load(std::memory_order_relaxed); }
// Forgets the recorded signal.
void ClearBreak();

// True once after Ctrl-C was typed at the terminal (SIGINT sent by the
// terminal, not by a process).
bool TakeTypedInterrupt();

// The ends the program cannot make through its exit path: a signal whose
// default ends the process (SIGUSR1, SIGALRM, SIGXCPU, a fault, ...).
// `restore` is called from the signal handler, so it must be
// async-signal-safe; then the signal takes its default course.
using FatalRestore = void (*)();
void SetFatalSignalRestore(FatalRestore restore);

// True once after the process was continued after a stop (SIGCONT), when
// whoever stopped it may have changed the terminal's settings.
bool TakeContinued();

// While a child runs: SIGINT and SIGQUIT ignored (the child gets them from
// the terminal); afterwards the handlers return.
void IgnoreInteractiveSignals();
void RestoreInteractiveSignals();

}  // namespace filsift
