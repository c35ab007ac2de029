// The process on Windows: its standard handles, the command interpreter
// started through COMSPEC, and its end.
#include "platform/win32_internal.h"

#include "platform/process.h"

#include <string>
#include <vector>

#include "platform/dos.h"

// The C runtime's split of the wide command line (MSVCRT.DLL), as it makes
// wmain's arguments.
struct StartupInfo {
  int newMode;
};
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, StartupInfo* info);

namespace filsift {
namespace {

// How long a wait for the end waits before it lets the caller look for a
// break, which the console handler records on a thread of its own.
constexpr DWORD kWaitSliceMs = 50;

// How cmd.exe would take a character of an argument on its command line.
// It runs with delayed expansion off (/V:OFF), so "!" is plain text.
enum class CmdChar { kPlain, kQuotable, kUnsafe };

CmdChar Classify(char c) {
  auto u = static_cast<unsigned char>(c);
  switch (c) {
    // Operators and the escape: plain text inside double quotes; so is
    // "!", quoted all the same for a batch that turns delayed expansion on.
    case '&': case '|': case '<': case '>': case '^': case '(': case ')': case '!':
    // The separators of a batch file's arguments: inside double quotes the
    // name stays one argument, %1, as it is on POSIX.
    case ' ': case '\t': case ',': case ';': case '=':
      return CmdChar::kQuotable;
    // Variable expansion acts inside double quotes too, and a quote cannot
    // stand inside a quoted argument.
    case '%': case '"':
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
// stands, or in double quotes (always, with `quoteAlways`); false when no
// form is harmless.
bool CmdArgument(const std::string& arg, bool quoteAlways, std::string& out) {
  bool quote = quoteAlways;
  for (char c : arg) {
    CmdChar k = Classify(c);
    if (k == CmdChar::kUnsafe) return false;
    if (k == CmdChar::kQuotable) quote = true;
  }
  out = quote ? "\"" + arg + "\"" : arg;
  return true;
}

// A handle that the child may inherit, as far as the system lets it.
// A console handle may refuse; it is passed all the same.
void LetInherit(HANDLE h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) (void)SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

// A job of its own for the child, so that what the batch starts ends with
// it when the run ends the batch. Null where the system refuses one (a
// system without nested jobs, in a job of its own): then the child alone
// is ended.
HANDLE JobFor(HANDLE process) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  if (AssignProcessToJobObject(job, process)) return job;
  (void)CloseHandle(job);  // never used
  return nullptr;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The C runtime's own split of the wide command line: its split of the
  // ANSI one (argv) has already turned the characters the ANSI code page
  // lacks into look-alikes.
  int count = 0;
  wchar_t** words = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo info{};
  if (__wgetmainargs(&count, &words, &environment, 0, &info) != 0 || words == nullptr)
    return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) {
    std::string word;
    (void)NarrowText(words[i], word);  // a "?" for what the code page lacks
    out.push_back(word);
  }
  return out;
}

bool HoldStandardHandles() {
  bool stdoutClosed = false;
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD id : which) {
    HANDLE h = GetStdHandle(id);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    if (id == STD_OUTPUT_HANDLE) stdoutClosed = true;
    HANDLE held = CreateFileW(L"NUL", id == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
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

bool BatchPathUsable(const std::string& path) {
  std::string word;
  return CmdArgument(path, true, word);
}

int StartBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                   ChildProcess& child) {
  std::string nameWord, batchWord;
  if (!CmdArgument(name, false, nameWord)) return kNameRefused;
  // The path was looked at when it was given (BatchPathUsable); quoted, as
  // the directory it lies in may hold anything a name may.
  if (!CmdArgument(batch, true, batchWord)) return kDosAccessDenied;
  // The DOS tail "/C <batch> <name>", with no AutoRun commands of the
  // registry before it (/D) and no delayed expansion (/V:OFF). With /S,
  // cmd.exe takes away the first and the last quote of what follows /C
  // and nothing else, whatever stands between them: the pair around the
  // whole tail keeps the tail's own quotes.
  std::string commandLine = "\"" + interpreter + "\" /D /V:OFF /S /C \"" + batchWord + " " + nameWord + "\"";
  std::wstring application = SystemName(interpreter);
  std::wstring line = WideText(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // The child gets the standard handles found at start, and nothing else:
  // the list files are opened not inheritable.
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) LetInherit(h);
  PROCESS_INFORMATION pi{};
  // Started held, so that it is in its job before it can start anything.
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                      &si, &pi))
    return DosErrorFromWin32(GetLastError(), false);
  HANDLE job = JobFor(pi.hProcess);
  (void)ResumeThread(pi.hThread);  // a thread made held above: it resumes
  (void)CloseHandle(pi.hThread);   // never used again; the process handle is waited on
  child.id = reinterpret_cast<intptr_t>(pi.hProcess);
  child.group = reinterpret_cast<intptr_t>(job);
  return kDosOk;
}

namespace {

// The child is done with: its handles go. What it started and left
// running stays (only a child the run ends takes its job with it).
void Forget(ChildProcess& child) {
  (void)CloseHandle(reinterpret_cast<HANDLE>(child.id));  // waited on; nothing more to ask
  if (child.group != 0) (void)CloseHandle(reinterpret_cast<HANDLE>(child.group));  // the job ends only when ended
  child = ChildProcess{};
}

}  // namespace

ChildWait WaitForChild(ChildProcess& child, int ms, int& resultWord) {
  HANDLE process = reinterpret_cast<HANDLE>(child.id);
  DWORD r = WaitForSingleObject(process, ms == kUntilEnd ? kWaitSliceMs : static_cast<DWORD>(ms));
  if (r == WAIT_FAILED) {
    Forget(child);
    return ChildWait::kLost;
  }
  if (r != WAIT_OBJECT_0) return ChildWait::kRunning;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) code = 0x200;
  Forget(child);
  // 0 for a normal end with code 0; anything else (an exit code, an end by
  // Ctrl-C: 0xC000013A) is non-zero.
  resultWord = code == 0 ? 0 : code <= 0xFF ? static_cast<int>(code) : 0x100 | static_cast<int>(code & 0xFF);
  return ChildWait::kEnded;
}

// The child shares the console: an ending console (closed, a log-off) is
// its end too.
void PassBreakOn(const ChildProcess&) {}

void KillChild(const ChildProcess& child) {
  // The whole job: cmd.exe and whatever the batch started.
  if (child.group != 0 && TerminateJobObject(reinterpret_cast<HANDLE>(child.group), 0xFF)) return;
  (void)TerminateProcess(reinterpret_cast<HANDLE>(child.id), 0xFF);  // already ending, or ends now
}

std::string GetEnvironment(const char* name) {
  std::wstring wideName = WideText(name);
  DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (n == 0) return std::string();
  std::wstring value(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), n);
  if (got == 0 || got >= n) return std::string();
  value.resize(got);
  // A character the code page lacks stands as "?": an interpreter so named
  // is not found, rather than another one started.
  std::string text;
  (void)NarrowText(value, text);
  return text;
}

}  // namespace filsift
