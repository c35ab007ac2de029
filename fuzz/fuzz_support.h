// What the fuzz targets share: every end of the run, which would leave the
// process, comes back to the target as an exception through the exit
// handler, so that one process tries millions of inputs.
#pragma once

#include "core/exit.h"

namespace filsift::fuzz {

struct RunEnded {
  int code;
  bool runTimeError;
};

// Installs the exit handler that turns the end into RunEnded. Call before
// every input: Terminate uninstalls the handler it calls.
inline void CatchTheEnd() {
  SetExitHandler([] { throw RunEnded{Ending.HaltCode, Ending.HasErrorAddress}; });
}

}  // namespace filsift::fuzz
