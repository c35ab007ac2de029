// Acting on a recorded break signal. The platform's handler only records
// it; the run acts on it here, at its next write, read or wait, by the
// action the exit path installs (the run's end). So a call that polls may
// not return; it only ever polls between whole lines.
#pragma once

#include "platform/signals.h"

namespace filsift {

// True when one of the break signals has arrived and was not yet acted on.
inline bool BreakPending() { return PendingSignal() != 0; }

// The action PollBreak takes when a signal is recorded (the run's end).
using BreakAction = void (*)();
void SetBreakAction(BreakAction action);

// Calls the break action when one is set: PollBreak's way once a signal is
// recorded.
void ActOnBreak();

// Calls the break action when a signal is recorded and an action is set.
// It follows every line written: while nothing is recorded it is one load
// and a compare.
inline void PollBreak() {
  if (PendingSignal() != 0) [[unlikely]]
    ActOnBreak();
}

}  // namespace filsift
