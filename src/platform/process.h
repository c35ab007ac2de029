// The process: its standard handles, its environment, the programs it
// starts (the DOS execute call) and its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace filsift {

// A standard handle found closed at start would be handed to the next file
// the program opens; a null device holds its place. True when standard
// output was among them: then there is no message channel.
bool HoldStandardHandles();

// The last-resort notice on standard error, for what cannot go to the
// message channel. Failures are ignored: there is nowhere left to report.
void WriteErrorNotice(std::string_view text);

// Leaves the process with the exit code at once; nothing more runs.
[[noreturn]] void ExitProcess(int code);

// Starts `argv[0]` with the arguments `argv` (no shell parses them), with the
// environment, standard handles and signal dispositions found at start, and
// waits for it. Returns 0 when it was started, else the DOS error code of the
// refused start. `resultWord` is 0 when the child exited with 0, non-zero when
// it exited otherwise or was killed.
//
// When a break signal arrives while the child runs, the child is sent the
// same signal and, when it does not end within a few seconds, killed; the
// call returns after the child has ended.
int ExecuteAndWait(const std::vector<std::string>& argv, int& resultWord);

// Runs the batch file `batch` through the command interpreter `interpreter`
// with the file name `name` as its argument, and waits; the results as for
// ExecuteAndWait.
//  POSIX: argv = {interpreter, batch, name}; no shell ever parses the name.
//  Windows: the command tail "/C <batch> <name>" as on DOS. cmd.exe parses
//  that tail, so a name holding characters it acts on (& | < > ^ ( ) and
//  the like) or that split a batch file's arguments (space, tab , ; =) is
//  passed in double quotes, where they are plain text of one argument; a
//  name that no quoting makes harmless (% ! " or a control character) is
//  not started at all: kNameRefused.
inline constexpr int kNameRefused = -1;
int RunBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                 int& resultWord);

// The value of an environment variable, empty when it is not set.
std::string GetEnvironment(const char* name);

}  // namespace filsift
