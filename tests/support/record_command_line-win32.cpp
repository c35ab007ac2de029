// Stands in for the command interpreter in the Windows whole-program
// tests: appends the command line it was started with (GetCommandLineW, as
// UTF-8, with CR LF) to the file that FILSIFT_RECORD_TO names, and exits
// with 0 (1 when it cannot).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

int main() {
  wchar_t to[32768];
  DWORD n = GetEnvironmentVariableW(L"FILSIFT_RECORD_TO", to, 32768);
  if (n == 0 || n >= 32768) return 1;
  const wchar_t* line = GetCommandLineW();
  int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return 1;
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<size_t>(size - 1));
  text += "\r\n";
  HANDLE h = CreateFileW(to, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == text.size() ? 0 : 1;
}
