// Start-up and the run sequence: the whole run, from the command line to its
// end.
#pragma once

#include <string>

namespace filsift {

// The DOS parameter count of a command tail: words separated by runs of
// codes 0 to 32.
unsigned ParameterCount(const std::string& tail);

// Never returns to the caller when a run starts; returns an exit code only
// when there is no message channel to run with.
int RunProgram(int argc, char** argv);

}  // namespace filsift
