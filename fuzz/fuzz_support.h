// What the fuzz targets share: every end of the run, which would leave the
// process, comes back to the target as an exception through the exit
// handler, so that one process tries millions of inputs.
#pragma once

#include <ftw.h>
#include <stdio.h>

#include <cstdlib>
#include <string>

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

// Removes the target's own scratch directory (made with mkdtemp) and all in
// it when the fuzzer ends.
inline void RemoveAtExit(const std::string& dir) {
  static std::string scratch;
  scratch = dir;
  atexit([] {
    nftw(
        scratch.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  });
}

}  // namespace filsift::fuzz
