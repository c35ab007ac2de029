#include "core/exit.h"

#include <string>

#include "console/console.h"
#include "platform/address.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "util/break.h"
#include "util/text.h"

namespace filsift {

Termination Ending;

namespace {

ExitHandler exitHandler = nullptr;

// A signal that arrives while the exit handler writes its report ends the
// run at once.
void BreakInsideHandler() {
  RestoreBreakState();
  EndProcess(255);
}

// A break signal recorded outside the handler: the platform's own end.
void BreakEnd() {
  ClearBreak();
  Terminate(255, false, ProgramAddress{});
}

ProgramAddress AddressInProgram(const void* codeAddress) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(codeAddress) - ProgramImageBase(codeAddress);
  ProgramAddress a;
  a.segment = static_cast<uint16_t>((offset >> 16) & 0xFFFF);
  a.offset = static_cast<uint16_t>(offset & 0xFFFF);
  return a;
}

[[noreturn]] void RunErrorAt(int number, const void* where) {
  Terminate(number, true, AddressInProgram(where));
}

}  // namespace

void SetExitHandler(ExitHandler handler) {
  exitHandler = handler;
  SetBreakAction(handler != nullptr ? BreakEnd : nullptr);
}

void Terminate(int code, bool hasAddress, ProgramAddress address) {
  Ending.HaltCode = code;
  Ending.HasErrorAddress = hasAddress;
  Ending.ErrorAddress = address;
  ExitHandler handler = exitHandler;
  // Uninstalled first, so that an end inside the handler does not enter it
  // again.
  exitHandler = nullptr;
  SetBreakAction(BreakInsideHandler);
  if (handler != nullptr) {
    handler();
  } else {
    // The handler was cut short (or never installed): the terminal is still
    // given back as it was found.
    CursorRestore();
    RestoreBreakState();
  }
  if (Ending.HasErrorAddress)
    WriteErrorNotice("Runtime error " + IntToText(Ending.HaltCode) + " at " +
                     HexWord(Ending.ErrorAddress.segment) + ":" +
                     HexWord(Ending.ErrorAddress.offset) + ".\n");
  EndProcess(Ending.HaltCode & 0xFF);
}

void Halt(int code) { Terminate(code, false, ProgramAddress{}); }

void RunError(int number) { RunErrorAt(number, __builtin_return_address(0)); }

}  // namespace filsift
