// Start-up and the run sequence.
#include "run/startup.h"

#include <string>
#include <vector>

#include "check/check_pass.h"
#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "run/command_line.h"
#include "run/shutdown.h"
#include "util/text.h"

namespace filsift {
namespace {

constexpr size_t kStdOutBuffer = 4096;

// The command tail as DOS kept it: a space, then the words joined by spaces.
std::string CommandTail(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) {
    tail.push_back(' ');
    tail.append(word);
  }
  return tail;
}

}  // namespace

// The DOS parameter count: words separated by runs of codes 0 to 32.
unsigned ParameterCount(const std::string& tail) {
  unsigned count = 0;
  bool inWord = false;
  for (char c : tail) {
    bool separator = static_cast<unsigned char>(c) <= 32;
    if (!separator && !inWord) ++count;
    inWord = !separator;
  }
  return count;
}

int RunProgram(int argc, char** argv) {
  bool stdoutClosed = HoldStandardHandles();
  InstallBreakSignals();
  KeyboardStartup();
  TimingStartup();
  ScreenStartup();

  State.InName.clear();
  State.OutName.clear();
  State.ErrorDrive.assign(1, '0');
  State.TempOpened = State.UserAbort = State.OutWritten = false;
  State.FilesBusy = false;
  State.ArgText = CommandTail(ProgramArguments(argc, argv));
  State.ArgCount = ParameterCount(State.ArgText);

  AssignFile(State.StdOut, "", kStdOutBuffer);
  if (!stdoutClosed) {
    int code = RewriteFile(State.StdOut);
    if (code != 0) {
      WriteErrorNotice("Runtime error " + IntToText(code) + ": standard output cannot be opened.\n");
      return code;
    }
    SetOutputEcho(State.StdOut, ScreenEchoForStdOut());
  }

  SetExitHandler(ShutdownHandler);
  // Break checking: the terminal keeps its own settings, Ctrl-C included;
  // they change only while a key is awaited, and every end puts them back.
  CursorHide();
  if (DosMajorVersion() < 3) {
    WriteStdLn();
    WriteStdLn("Aborting - FILSIFT requires DOS version 3.0 or above to run.");
    Halt(236);
  }
  CursorShow();
  ParseCommandLine();
  RunCheckPass();
}

}  // namespace filsift
