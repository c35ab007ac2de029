// Shared between the POSIX files of the platform layer only.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

// The portable build (FILSIFT_PORTABLE, for the BSDs and macOS) makes only
// the calls of POSIX.1-2008 (and flock, which all of them have); elsewhere a
// faster call of the system's own stands in where there is one.
#if defined(FILSIFT_PORTABLE)
#define FILSIFT_SYSTEM_CALLS 0
#else
#define FILSIFT_SYSTEM_CALLS 1
#endif

namespace filsift {

// The DOS error code for a failed call on `path`, from its errno. ENOENT
// gives 2 when the directory part of the path exists, else 3. `creating`
// selects 39 for a full disk.
int DosErrorFromErrno(int err, const std::string& path, bool creating);
// The run-time error number for a failed read (writing false) or write,
// from its errno.
int RunErrorFromErrno(int err, bool writing);

// The signals a child starts with at their default disposition (those the
// program changed and that were default at start, and every signal that has
// a handler, which a child borrowing the program's memory must never run),
// and the signal mask found at start.
void SignalsForChild(sigset_t& setDefault, sigset_t& mask);

// Whether a signal with this si_code and si_pid was sent by a process (kill,
// sigqueue and the like) rather than by the system itself (the terminal
// driver, for Ctrl-C). Safe in a signal handler.
bool SentByProcess(int code, pid_t sender);

}  // namespace filsift
