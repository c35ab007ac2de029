/*
 * Decides whether the output still has to be put back, and remembers the outcome in the run state.
 */
#include "check/take_back.h"

#include "core/run_state.h"
#include "platform/dos.h"

namespace filsift {

bool ListReplaced() { return State.TempOpened && State.TempName.empty(); }

// Leaves State.TempName set, since clearing it would make ListReplaced report a replacement.
int DeleteTemporaryFile() {
  const int code = DeleteOwnFile(State.TempName);
  if (code == kDosOk || code == kDosFileNotFound) State.TempDeleted = true;
  return code;
}

namespace {

TakeBack Done(TakeBack result) {
  State.OutTakeBack = static_cast<int>(result);
  return result;
}

}  // namespace

TakeBack TakeBackOutput() {
  // A negative value means no outcome yet. kNone is not stored, so a later call looks again.
  if (State.OutTakeBack >= 0) return static_cast<TakeBack>(State.OutTakeBack);
  if (ListReplaced() || State.OutName.empty() || !State.OutHold.handle.IsOpen() ||
      !ChangedSinceOpen(State.OutFile))
    return TakeBack::kNone;
  PutBack how = PutBack::kNotTheFile;
  if (PutBackAppended(State.OutHold, State.OutFile, State.OutCreated, how) != 0) return Done(TakeBack::kFailed);
  if (how == PutBack::kOthersWrote) return Done(TakeBack::kOthersWrote);
  if (how == PutBack::kNotTheFile) return Done(TakeBack::kMoved);
  return Done(TakeBack::kDone);
}

}  // namespace filsift
