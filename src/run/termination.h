// How the run is ending, as the exit handler sees it.
#pragma once

#include "platform/address.h"

namespace filsift {

struct Termination {
  int HaltCode = 0;
  bool HasErrorAddress = false;
  ProgramAddress ErrorAddress;
};

extern Termination Ending;

// Installs ShutdownHandler as the exit handler; from here on every end of
// the run passes through it once.
void InstallShutdownHandler();

}  // namespace filsift
