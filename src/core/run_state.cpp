#include "core/run_state.h"

namespace filsift {

RunState State;

}  // namespace filsift
