// Start-up and the run sequence.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "check/pass_context.h"
#include "console/console.h"
#include "platform/signals.h"
#include "run/run.h"
#include "run/run_state.h"
#include "run/termination.h"
#include "util/text.h"

namespace filsift {
namespace {

constexpr size_t kStdOutBuffer = 4096;

// A standard handle closed at start would be handed to the next file the
// program opens; /dev/null holds its place. True when standard output was
// among them: then there is no message channel.
bool HoldStandardHandles() {
  bool stdoutClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    if (fd == 1) stdoutClosed = true;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
  return stdoutClosed;
}

// The command tail as DOS kept it: a space, then the words joined by spaces.
std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail.push_back(' ');
    tail.append(argv[i]);
  }
  return tail;
}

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

}  // namespace

int RunProgram(int argc, char** argv) {
  bool stdoutClosed = HoldStandardHandles();
  InstallBreakSignals();
  KeyboardStartup();
  TimingStartup();
  ScreenStartup();

  State.InName.clear();
  State.OutName.clear();
  State.ErrorDrive.assign(1, '0');
  State.TempOpened = State.UserAbort = State.OutWritten = State.TempWritten = false;
  State.FilesBusy = false;
  State.ArgText = CommandTail(argc, argv);
  State.ArgCount = ParameterCount(State.ArgText);

  AssignFile(State.StdOut, "", kStdOutBuffer);
  if (!stdoutClosed) {
    int code = RewriteFile(State.StdOut);
    if (code != 0) {
      fprintf(stderr, "Runtime error %d: standard output cannot be opened.\n", code);
      return code;
    }
    State.StdOut.echo = ScreenEchoFor(1);
  }

  InstallShutdownHandler();
  SetRunBreakState();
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
