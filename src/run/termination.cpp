// The single exit path: every end of the run, ordinary, run-time error or
// break signal, comes here once, passes the exit handler, and leaves with
// HaltCode.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "platform/signals.h"
#include "run/run.h"
#include "run/run_state.h"
#include "run/termination.h"
#include "util/text.h"

namespace filsift {

RunState State;
Termination Ending;

namespace {

bool handlerInstalled = false;

// A signal that arrives while the exit handler writes its report ends the
// run at once.
void BreakInsideHandler() {
  RestoreBreakState();
  _exit(255);
}

[[noreturn]] void Terminate(int code, bool hasAddress, ProgramAddress address) {
  Ending.HaltCode = code;
  Ending.HasErrorAddress = hasAddress;
  Ending.ErrorAddress = address;
  if (handlerInstalled) {
    // Uninstalled first, so that an end inside the handler does not enter
    // it again.
    handlerInstalled = false;
    SetBreakAction(BreakInsideHandler);
    ShutdownHandler();
  } else {
    // The handler was cut short (or never installed): the terminal is still
    // given back as it was found.
    SetBreakAction(BreakInsideHandler);
    CursorRestore();
    RestoreBreakState();
  }
  if (Ending.HasErrorAddress) {
    std::string notice = "Runtime error " + IntToText(Ending.HaltCode) + " at " +
                         HexWord(Ending.ErrorAddress.segment) + ":" +
                         HexWord(Ending.ErrorAddress.offset) + ".\n";
    ssize_t n = write(2, notice.data(), notice.size());
    (void)n;
  }
  _exit(Ending.HaltCode & 0xFF);
}

// A break signal recorded outside the handler: the platform's own end.
void BreakEnd() {
  ClearBreak();
  Terminate(255, false, ProgramAddress{});
}

[[noreturn]] void RunErrorAt(int number, const void* where) {
  Terminate(number, true, AddressInProgram(where));
}

}  // namespace

void InstallShutdownHandler() {
  handlerInstalled = true;
  SetBreakAction(BreakEnd);
}

void Halt(int code) { Terminate(code, false, ProgramAddress{}); }

void RunError(int number) { RunErrorAt(number, __builtin_return_address(0)); }

__attribute__((noinline)) void CheckIo(int code) {
  if (code != 0) RunErrorAt(code, __builtin_return_address(0));
}

void WriteStd(std::string_view text) { CheckIo(WriteFile(State.StdOut, text)); }

void WriteStdLn(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text).append("\r\n");
  CheckIo(WriteFile(State.StdOut, line));
}

}  // namespace filsift
