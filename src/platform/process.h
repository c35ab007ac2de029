// The process: its standard handles, its environment, the programs it
// starts (the DOS execute call) and its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace filsift {

// A standard handle found closed at start would be handed to the next file
// the program opens; a null device holds its place. True when standard
// output was among them: then there is no message channel.
bool HoldStandardHandles();

// The words the program was started with (argv[1] on), in the program's
// own bytes. POSIX: argv as it is. Windows: the command line as the system
// holds it (UTF-16), split as the C runtime splits it, in the OEM code
// page; a character the code page lacks stands as "?", which names no
// file, never as a look-alike.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The last-resort notice on standard error, for what cannot go to the
// message channel. Failures are ignored: there is nowhere left to report.
void WriteErrorNotice(std::string_view text);

// Leaves the process with the exit code at once; nothing more runs.
[[noreturn]] void EndProcess(int code);

// A program started and not yet seen to its end.
struct ChildProcess {
  intptr_t id = 0;     // the process id (POSIX), the process handle (Windows)
  intptr_t group = 0;  // Windows: the child's job, 0 for none
};

// True when the batch file's full path can be handed to the command
// interpreter as plain text. POSIX: always (it is an argument of its own).
// Windows: unless it holds a "%", a '"' or a control character, which
// cmd.exe acts on inside double quotes too; any other path is quoted.
bool BatchPathUsable(const std::string& path);

// Starts the batch file `batch` through the command interpreter
// `interpreter` with the file name `name` as its argument, with the
// environment, standard handles and signal dispositions found at start.
// 0 when it was started, else the DOS error code of the refused start.
//  POSIX: argv = {interpreter, batch, name}; no shell ever parses the name.
//  Windows: the command tail "/C <batch> <name>" as on DOS, with cmd.exe's
//  AutoRun commands and delayed expansion off (/D /V:OFF) and the batch
//  file's path in double quotes. cmd.exe parses that tail, so a name
//  holding characters it acts on (& | < > ^ ( ) !) or that split a batch
//  file's arguments (space, tab , ; =) is passed in double quotes, where
//  they are plain text of one argument; a name that no quoting makes
//  harmless (% " or a control character) is not started at all:
//  kNameRefused. What the child starts is in a job with it, and ends
//  with it when the run ends the child (KillChild).
inline constexpr int kNameRefused = -1;
int StartBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                   ChildProcess& child);

// What a wait for a child came to.
enum class ChildWait {
  kEnded,    // it ended, and `resultWord` says how
  kRunning,  // it still runs
  kLost,     // the system cannot wait for it
};

// Waits for the child's end, `ms` milliseconds at most, or as long as it
// runs (kUntilEnd). Such a wait also returns kRunning, so that the caller
// can look for a break: when a signal arrives (POSIX), or after a slice of
// 50 ms (Windows, where a break is recorded on a thread of its own). When
// it ended, `resultWord` is 0 for an exit with 0, non-zero for another exit
// or a kill. After kEnded or kLost the child is done with.
inline constexpr int kUntilEnd = -1;
ChildWait WaitForChild(ChildProcess& child, int ms, int& resultWord);

// Passes the recorded break on to the child: the same signal (SIGTERM when
// none is recorded) on POSIX; nothing on Windows, where the child shares
// the console and had the event itself.
void PassBreakOn(const ChildProcess& child);

// Ends the child at once.
void KillChild(const ChildProcess& child);

// The value of an environment variable, empty when it is not set.
std::string GetEnvironment(const char* name);

}  // namespace filsift
