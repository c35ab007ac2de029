// Start-up and the run sequence: the whole run, from the command line to its
// end.
#pragma once

namespace filsift {

// Never returns to the caller when a run starts; returns an exit code only
// when there is no message channel to run with.
int RunProgram(int argc, char** argv);

}  // namespace filsift
