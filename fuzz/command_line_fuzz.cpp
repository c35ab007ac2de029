// The command-line parser on any words: every outcome is one of its exit
// codes (or the settings taken and the input list opened), never a crash.
//
// The input is the program's arguments, separated by NUL bytes. The names
// are taken in a directory of sample files (a list, a read-only list, a
// hidden one, a directory, a FIFO, a link, batch files), so that the probes
// meet every kind of file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "fuzz_support.h"
#include "files/textfile.h"
#include "run/command_line.h"
#include "run/startup.h"

namespace {

void Put(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) < 0) perror(path.c_str());
  close(fd);
  chmod(path.c_str(), mode);
}

std::string SampleDirectory() {
  char templ[] = "/tmp/filsift-fuzz-cl-XXXXXX";
  if (mkdtemp(templ) == nullptr) abort();
  std::string d = templ;
  filsift::fuzz::RemoveAtExit(d);
  const std::string list = "ALPHA.ZIP        1024  01-02-93  Sorts file lists\r\n";
  Put(d + "/files.bbs", list, 0644);
  Put(d + "/ro.bbs", list, 0444);
  Put(d + "/.hidden.bbs", list, 0644);
  Put(d + "/nodesc.txt", "", 0644);
  Put(d + "/move.bat", "exit 0\n", 0755);
  Put(d + "/MOVE.BAT", "exit 0\n", 0755);
  mkdir((d + "/sub").c_str(), 0755);
  mkfifo((d + "/fifo").c_str(), 0644);
  if (symlink("files.bbs", (d + "/link.bbs").c_str()) != 0) perror("symlink");
  return d;
}

bool IsExitCode(int code) { return (code >= 1 && code <= 235) || (code >= 244 && code <= 248); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string dir = SampleDirectory();
  if (chdir(dir.c_str()) != 0) abort();
  // The messages and the help go nowhere; the fuzzer reports on stderr.
  int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0) abort();
  close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace filsift;
  // The arguments: the words between NUL bytes, joined as the command tail.
  std::string tail;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      tail.push_back(' ');
      tail.append(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  if (size == 0) tail.clear();
  unsigned count = ParameterCount(tail);
  // No words at all shows the full help, which waits for a key at a
  // terminal: the whole-program tests cover it.
  if (count == 0) return 0;

  State = RunState();
  State.ArgText = tail;
  State.ArgCount = count;
  AssignFile(State.StdOut, "", 4096);
  if (RewriteFile(State.StdOut) != 0) abort();
  fuzz::CatchTheEnd();
  try {
    ParseCommandLine();
    // Taken: the settings within their bounds, the input list open.
    if (ModeOf(State.InFile) != FileMode::kInput) abort();
    if (State.DescColumn < 1 || State.DescColumn > kMaxLineLen) abort();
    if (State.NoDescPhrase.size() > 80) abort();
    if (State.InName.empty() || State.OutName.empty() || State.TempName.empty()) abort();
  } catch (const fuzz::RunEnded& end) {
    if (!IsExitCode(end.code)) {
      fprintf(stderr, "the command line ended with exit code %d, which is none of its codes\n", end.code);
      abort();
    }
  }
  CloseFile(State.InFile);
  CloseFile(State.StdOut);
  return 0;
}
