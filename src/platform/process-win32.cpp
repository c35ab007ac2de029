// The process on Windows: its standard handles, the command interpreter
// started through COMSPEC, and its end.
#include "platform/win32_internal.h"

#include "platform/process.h"

#include <string>

#include "platform/dos.h"

namespace filsift {
namespace {

// How long a wait for the end waits before it lets the caller look for a
// break, which the console handler records on a thread of its own.
constexpr DWORD kWaitSliceMs = 50;

// How cmd.exe would take a character of an argument on its command line.
enum class CmdChar { kPlain, kQuotable, kUnsafe };

CmdChar Classify(char c) {
  auto u = static_cast<unsigned char>(c);
  switch (c) {
    // Operators and the escape: plain text inside double quotes.
    case '&': case '|': case '<': case '>': case '^': case '(': case ')':
    // The separators of a batch file's arguments: inside double quotes the
    // name stays one argument, %1, as it is on POSIX.
    case ' ': case '\t': case ',': case ';': case '=':
      return CmdChar::kQuotable;
    // Variable expansion acts inside double quotes too, and a quote cannot
    // stand inside a quoted argument.
    case '%': case '!': case '"':
      return CmdChar::kUnsafe;
    default:
      break;
  }
  // Any other control character is no part of a file name.
  if (u < 0x20) return CmdChar::kUnsafe;
  if (u == 0x7F) return CmdChar::kUnsafe;
  return CmdChar::kPlain;
}

// The argument as cmd.exe must see it to take it as plain text: as it
// stands, or in double quotes; false when no form is harmless.
bool CmdArgument(const std::string& arg, std::string& out) {
  bool quote = false;
  for (char c : arg) {
    CmdChar k = Classify(c);
    if (k == CmdChar::kUnsafe) return false;
    if (k == CmdChar::kQuotable) quote = true;
  }
  out = quote ? "\"" + arg + "\"" : arg;
  return true;
}

// A program name on the command line: in quotes when it has a space.
std::string ProgramWord(const std::string& path) {
  return path.find_first_of(" \t") == std::string::npos ? path : "\"" + path + "\"";
}

}  // namespace

bool HoldStandardHandles() {
  bool stdoutClosed = false;
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD id : which) {
    HANDLE h = GetStdHandle(id);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    if (id == STD_OUTPUT_HANDLE) stdoutClosed = true;
    HANDLE held = CreateFileA("NUL", id == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Should that fail, the handle stays closed, as it was found.
    if (held != INVALID_HANDLE_VALUE) (void)SetStdHandle(id, held);
  }
  return stdoutClosed;
}

void WriteErrorNotice(std::string_view text) {
  // Standard error is the last resort: if it cannot take the notice, there
  // is nowhere else to say so.
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD n = 0;
  if (err != nullptr && err != INVALID_HANDLE_VALUE)
    (void)WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

int StartBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                   ChildProcess& child) {
  std::string word;
  if (!CmdArgument(name, word)) return kNameRefused;
  // The tail as DOS builds it, "/C <batch> <name>". The batch file's name
  // is the operator's own, as typed.
  std::string tail = batch + " " + word;
  // cmd.exe takes away the first and the last quote of a tail that begins
  // with one; a second pair keeps the tail's own.
  if (!tail.empty() && tail[0] == '"') tail = "\"" + tail + "\"";
  std::string commandLine = ProgramWord(interpreter) + " /C " + tail;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // The child gets the standard handles found at start, and nothing else:
  // the list files are opened not inheritable.
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
      (void)SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);  // a console handle may refuse; it is passed all the same
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &si, &pi))
    return DosErrorFromWin32(GetLastError(), false);
  (void)CloseHandle(pi.hThread);  // never used; the process handle is waited on
  child.id = reinterpret_cast<intptr_t>(pi.hProcess);
  return kDosOk;
}

ChildWait WaitForChild(ChildProcess& child, int ms, int& resultWord) {
  HANDLE process = reinterpret_cast<HANDLE>(child.id);
  DWORD r = WaitForSingleObject(process, ms == kUntilEnd ? kWaitSliceMs : static_cast<DWORD>(ms));
  if (r == WAIT_FAILED) {
    (void)CloseHandle(process);
    return ChildWait::kLost;
  }
  if (r != WAIT_OBJECT_0) return ChildWait::kRunning;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) code = 0x200;
  (void)CloseHandle(process);
  // 0 for a normal end with code 0; anything else (an exit code, an end by
  // Ctrl-C: 0xC000013A) is non-zero.
  resultWord = code == 0 ? 0 : code <= 0xFF ? static_cast<int>(code) : 0x100 | static_cast<int>(code & 0xFF);
  return ChildWait::kEnded;
}

// The child shares the console: an ending console (closed, a log-off) is
// its end too.
void PassBreakOn(const ChildProcess&) {}

void KillChild(const ChildProcess& child) {
  (void)TerminateProcess(reinterpret_cast<HANDLE>(child.id), 0xFF);  // already ending, or ends now
}

std::string GetEnvironment(const char* name) {
  DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
  if (n == 0) return std::string();
  std::string value(n, '\0');
  DWORD got = GetEnvironmentVariableA(name, value.data(), n);
  if (got == 0 || got >= n) return std::string();
  value.resize(got);
  return value;
}

}  // namespace filsift
