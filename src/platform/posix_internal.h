// Shared between the POSIX files of the platform layer only.
#pragma once

#include <signal.h>

namespace filsift {

// The signals a child starts with at their default disposition (those the
// program changed and that were default at start, and every signal that has
// a handler, which a child borrowing the program's memory must never run),
// and the signal mask found at start.
void SignalsForChild(sigset_t& setDefault, sigset_t& mask);

}  // namespace filsift
