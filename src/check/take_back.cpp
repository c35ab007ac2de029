#include "check/take_back.h"

#include "core/run_state.h"

namespace filsift {

bool ListReplaced() { return State.TempOpened && State.TempName.empty(); }

namespace {

TakeBack Done(TakeBack result) {
  State.OutTakeBackResult = static_cast<int>(result);
  return result;
}

}  // namespace

TakeBack TakeBackOutput() {
  if (State.OutTakenBack) return static_cast<TakeBack>(State.OutTakeBackResult);
  const TextFile& out = State.OutFile;
  const std::string& cut = CutAtOpen(out);
  const bool changed = BytesPassedOn(out) > 0 || !cut.empty();
  if (ListReplaced() || State.OutName.empty() || !State.OutHold.handle.IsOpen() || !changed)
    return TakeBack::kNone;
  State.OutTakenBack = true;
  const uint64_t keep = State.OutCreated ? 0 : LengthAtOpen(out) - cut.size();
  PutBack how = PutBack::kNotTheFile;
  // What this run passed on is the most it may cut: anything beyond it
  // another program wrote.
  if (PutBackAppended(State.OutHold, State.OutName, State.OutCreated, keep, cut, keep + BytesPassedOn(out),
                      how) != 0)
    return Done(TakeBack::kFailed);
  if (how == PutBack::kOthersWrote) return Done(TakeBack::kOthersWrote);
  if (how == PutBack::kNotTheFile) return Done(TakeBack::kMoved);
  return Done(TakeBack::kDone);
}

}  // namespace filsift
