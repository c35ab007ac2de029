// The action taken on a recorded break signal.
#include "util/break.h"

namespace filsift {
namespace {

BreakAction action = nullptr;

}  // namespace

void SetBreakAction(BreakAction a) { action = a; }

void ActOnBreak() {
  if (action != nullptr) action();
}

}  // namespace filsift
