// Runs the operator's batch file on one described entry.
#include "batch/batch.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "util/break.h"
#include "util/text.h"

namespace filsift {
namespace {

constexpr size_t kFileNameMax = 12;
constexpr unsigned kAnswerMs = 6000;
constexpr unsigned kPauseMs = 4000;
constexpr int kGraceMs = 5000;

// A break signal arrived while the child ran: pass it on, give the child a
// few seconds to end, then kill it, so that the run never hangs on it.
void EndChild(ChildProcess& child, int& resultWord) {
  PassBreakOn(child);
  if (WaitForChild(child, kGraceMs, resultWord) != ChildWait::kRunning) return;
  KillChild(child);
  while (WaitForChild(child, kUntilEnd, resultWord) == ChildWait::kRunning) {
  }
}

// Starts the interpreter on the batch file and the name (the platform keeps
// the name from acting on the interpreter). The child gets the terminal with
// its own settings (the pass never changes them), and Ctrl-C belongs to the
// child.
int StartInterpreter(const PassContext& ctx, const std::string& name, int& resultWord) {
  // What was written so far comes before what the child writes.
  CheckIo(FlushFile(State.StdOut));
  IgnoreInteractiveSignals();
  int code = RunBatchFile(ctx.InterpreterPath, State.BatchCommand, name, resultWord);
  RestoreInteractiveSignals();
  ChildHadTerminal();
  PollBreak();
  return code;
}

// The question and its pause are one key wait: from the prompt on, a key
// typed is read (not echoed by the terminal), until the answer or the end
// of the pause gives the terminal its settings back.
void AskToStop(PassContext& ctx) {
  WriteStdLn();
  BeginKeyWait();
  WriteStd("ERROR:  return code from batch file was abnormal.  Abort program? (Y/N) ");
  CheckIo(FlushFile(State.StdOut));
  Beep();
  WaitKeyOrTimeout(kAnswerMs);
  if (KeyWaiting()) {
    int key = ReadKeyCode();
    FlushKeyboard();
    EndKeyWait();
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
  EndKeyWait();
}

}  // namespace

int RunBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                 int& resultWord) {
  resultWord = 0;
  ChildProcess child;
  int code = StartBatchFile(interpreter, batch, name, child);
  if (code != kDosOk) return code;
  for (;;) {
    switch (WaitForChild(child, kUntilEnd, resultWord)) {
      case ChildWait::kEnded:
        return kDosOk;
      case ChildWait::kLost:
        return kDosGeneralFailure;
      case ChildWait::kRunning:
        break;
    }
    if (BreakPending()) {
      EndChild(child, resultWord);
      return kDosOk;
    }
  }
}

std::string EntryFileName(const ListLine& head) {
  return TrimRight(std::string_view(head.text).substr(0, kFileNameMax), CharSet(' '));
}

void RunBatch(PassContext& ctx) {
  std::string name = EntryFileName(ctx.CurrentLine);
  int resultWord = 0;
  int code = StartInterpreter(ctx, name, resultWord);
  if (code != 0) {
    ctx.BatchFailed = true;
    WriteStdLn("ERROR:  batch file not excuted on file name \"" + ListText(name) + "\".");
    // Refused before the start: the interpreter would have acted on the name.
    if (code == kNameRefused)
      WriteStdLn("        The file name holds characters that the command interpreter would act on.");
    return;
  }
  if (resultWord != 0) AskToStop(ctx);
}

}  // namespace filsift
