// The one exit path. Every end of the run, ordinary, run-time error or break
// signal, comes through Terminate once, passes the exit handler, and leaves
// with HaltCode.
//
// Note for readers of the layers below: the file layer's and the console's
// reads, writes and waits act on a recorded break signal (PollBreak), and
// the break action installed here ends the run from there. So a call into the file layer or
// the console may not return; that is by design, and it only ever happens
// between whole lines.
#pragma once

#include <cstdint>

namespace filsift {

// The place of a run-time error, printed as two groups of four hexadecimal
// digits: the call site's offset in the program image, high and low 16 bits.
struct ProgramAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

struct Termination {
  int HaltCode = 0;
  bool HasErrorAddress = false;
  ProgramAddress ErrorAddress;
};

// How the run is ending, as the exit handler sees it.
extern Termination Ending;

// The exit handler that every end passes through once. Start-up installs
// it; from then on a break signal also ends the run through it.
using ExitHandler = void (*)();
void SetExitHandler(ExitHandler handler);

// Ends the run: records the ending, runs the exit handler once and leaves
// the process with the halt code.
[[noreturn]] void Terminate(int code, bool hasAddress, ProgramAddress address);

// An ordinary end with an exit code.
[[noreturn]] void Halt(int code);
// A run-time error: the end with an error number, reported with the place in
// the program it was detected at (the caller of RunError).
[[noreturn]] __attribute__((noinline)) void RunError(int number);
// Ends the run as a run-time error when `code` is not 0; acts on a recorded
// break signal first. Inline, since it follows every line read and written;
// the program address is still the caller's, taken by RunError.
inline void CheckIo(int code) {
  if (code != 0) RunError(code);
}

}  // namespace filsift
