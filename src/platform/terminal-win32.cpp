// The console (CONIN$ and CONOUT$): the display and the keyboard. Never
// the standard handles, which may be redirected.
//
// The console's input mode changes only while the program waits for a key:
// then Ctrl-C arrives as a key, the rest of the time the console keeps its
// own mode (and Ctrl-C reaches the console control handler, which keeps it
// for the keyboard as the typed interrupt). Output is plain text with CR, LF and backspace: the
// cursor is placed by the console's own cursor, read back.
#include "platform/win32_internal.h"

#include "platform/terminal.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/signals.h"

namespace filsift {
namespace {

HANDLE conIn = INVALID_HANDLE_VALUE;
HANDLE conOut = INVALID_HANDLE_VALUE;
DWORD savedInputMode = 0;
bool runMode = false;

constexpr DWORD kRunModeOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr DWORD kReadSliceMs = 100;

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

void CloseConsole() {
  if (conIn != INVALID_HANDLE_VALUE) (void)CloseHandle(conIn);  // only read from
  if (conOut != INVALID_HANDLE_VALUE) (void)CloseHandle(conOut);  // unbuffered: nothing pending
  conIn = conOut = INVALID_HANDLE_VALUE;
}

void RestoreAtExit() { TerminalRestoreSaved(); }

}  // namespace

HANDLE ConsoleInput() { return conIn; }
HANDLE ConsoleOutput() { return conOut; }

bool TerminalOpen() {
  if (conIn != INVALID_HANDLE_VALUE) return true;
  // Output into a pipe: its reader (more, a pager) reads the console's
  // keys itself.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_PIPE) return false;
  conIn = OpenConsole(L"CONIN$");
  conOut = OpenConsole(L"CONOUT$");
  DWORD outMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (conIn == INVALID_HANDLE_VALUE || conOut == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(conIn, &savedInputMode) || !GetConsoleMode(conOut, &outMode) ||
      !GetConsoleScreenBufferInfo(conOut, &info)) {
    // No console (a detached or service run): no display, no keyboard.
    CloseConsole();
    return false;
  }
  // A last resort for an end that bypasses the run's own exit path; the
  // exit path restores first, and a second restore does nothing.
  std::atexit(RestoreAtExit);
  SetFatalSignalRestore(RestoreAtExit);
  return true;
}

bool TerminalPresent() { return conIn != INVALID_HANDLE_VALUE; }

bool StdOutIsAnyTerminal() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR &&
         GetConsoleMode(out, &mode);
}

bool StdOutIsTerminal() { return TerminalPresent() && StdOutIsAnyTerminal(); }

void TerminalSetRunMode() {
  if (!TerminalPresent()) return;
  // The mode in force is saved, unless the run's mode is in force already.
  if (!runMode && !GetConsoleMode(conIn, &savedInputMode)) return;
  if (SetConsoleMode(conIn, savedInputMode & ~kRunModeOff)) runMode = true;
}

void TerminalRestoreSaved() {
  if (!TerminalPresent() || !runMode) return;
  (void)SetConsoleMode(conIn, savedInputMode);  // nothing else to try when the console refuses
  runMode = false;
}

int TerminalRows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!TerminalPresent() || !GetConsoleScreenBufferInfo(conOut, &info)) return 25;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return std::clamp(rows, 1, 255);
}

bool TerminalLineFeedReturns() { return true; }

void TerminalWrite(std::string_view bytes) {
  if (!TerminalPresent()) return;
  // The program's bytes are in the OEM code page, whatever the console's
  // own code page was set to.
  std::wstring text = WideText(bytes);
  std::wstring_view left = text;
  while (!left.empty()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(left.size(), 8192));
    if (!WriteConsoleW(conOut, left.data(), want, &n, nullptr) || n == 0) return;
    left.remove_prefix(n);
  }
}

size_t TerminalRead(char* buffer, size_t size, int timeoutMs) {
  // The characters of the keys typed; the console gives keystrokes
  // (ConsoleReadKeys) to the keyboard itself, this is the plain fallback.
  if (!TerminalPresent() || size == 0) return 0;
  int64_t deadline = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
  for (;;) {
    DWORD waiting = 0;
    if (GetNumberOfConsoleInputEvents(conIn, &waiting) && waiting > 0) {
      INPUT_RECORD records[64];
      DWORD got = 0;
      if (!ReadConsoleInputW(conIn, records, std::min<DWORD>(waiting, 64), &got)) return 0;
      size_t n = 0;
      for (DWORD i = 0; i < got && n < size; ++i) {
        KEY_EVENT_RECORD k = OemKeyEvent(records[i].Event.KeyEvent);
        if (records[i].EventType == KEY_EVENT && k.bKeyDown && k.uChar.AsciiChar != 0)
          buffer[n++] = k.uChar.AsciiChar;
      }
      if (n > 0) return n;
      continue;
    }
    if (PendingSignal() != 0) return 0;
    int64_t left = deadline < 0 ? kReadSliceMs : deadline - SteadyMs();
    if (left <= 0) return 0;
    (void)WaitForSingleObject(conIn, static_cast<DWORD>(std::min<int64_t>(left, kReadSliceMs)));
  }
}

bool TerminalHasCursorControl() { return false; }

}  // namespace filsift
