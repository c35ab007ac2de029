// Runs the operator's batch file on one described entry.
#include "batch/batch.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "util/text.h"

namespace filsift {
namespace {

constexpr size_t kFileNameMax = 12;
constexpr unsigned kAnswerMs = 6000;
constexpr unsigned kPauseMs = 4000;

// Starts the interpreter on the batch file and the name, each an argument of
// its own: no shell ever parses the name. Around the child the terminal has
// the settings found at start, and Ctrl-C belongs to the child.
int StartInterpreter(const PassContext& ctx, const std::string& name, int& resultWord) {
  // What was written so far comes before what the child writes.
  CheckIo(FlushFile(State.StdOut));
  RestoreBreakState();
  IgnoreInteractiveSignals();
  int code = ExecuteAndWait({ctx.InterpreterPath, State.BatchCommand, name}, resultWord);
  RestoreInteractiveSignals();
  SetRunBreakState();
  PollBreak();
  return code;
}

void AskToStop(PassContext& ctx) {
  WriteStdLn();
  WriteStd("ERROR:  return code from batch file was abnormal.  Abort program? (Y/N) ");
  CheckIo(FlushFile(State.StdOut));
  Beep();
  WaitKeyOrTimeout(kAnswerMs);
  if (KeyWaiting()) {
    int key = ReadKeyCode();
    FlushKeyboard();
    if (key >= 32) WriteStd(std::string(1, static_cast<char>(key)));
    WriteStdLn();
    if (key == 'Y' || key == 'y' || key == kKeyCtrlC) {
      State.UserAbort = true;
      ctx.KeepGoing = false;
    }
    return;
  }
  WriteStdLn();
  WriteStdLn();
  WriteStdLn("Time for answer has expired - continuing program in case it is unattended.");
  WriteStdLn("If you still need to halt program, enter ^C.");
  WriteStdLn();
  CheckIo(FlushFile(State.StdOut));
  // A key typed now stays for the pass's own Ctrl-C poll.
  WaitKeyOrTimeout(kPauseMs);
}

}  // namespace

std::string EntryFileName(const ListLine& head) {
  return TrimRight(std::string_view(head.text).substr(0, kFileNameMax), CharSet(' '));
}

void RunBatch(PassContext& ctx) {
  std::string name = EntryFileName(ctx.CurrentLine);
  int resultWord = 0;
  if (StartInterpreter(ctx, name, resultWord) != 0) {
    ctx.BatchFailed = true;
    WriteStdLn("ERROR:  batch file not excuted on file name \"" + name + "\".");
    return;
  }
  if (resultWord != 0) AskToStop(ctx);
}

}  // namespace filsift
