// The one rule between the program's bytes and the system's names. The
// program's text is in the OEM code page, as on DOS: the list's lines, the
// console's keys and cells, and the command line and environment as the
// program holds them. The system's calls take UTF-16; every name and text
// that crosses goes through these functions.
#include "platform/win32_internal.h"

#include <string>
#include <string_view>

namespace filsift {
namespace {

// Below this length a name goes to the calls as it stands, as the system
// has always read it (CreateDirectory's limit, the lowest of them).
constexpr size_t kPlainNameMax = MAX_PATH - 12;

bool StartsWith(const std::wstring& s, std::wstring_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::wstring WideText(std::string_view text) {
  if (text.empty()) return std::wstring();
  int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_OEMCP, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  n = MultiByteToWideChar(CP_OEMCP, 0, text.data(), size, out.data(), n);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool NarrowText(std::wstring_view text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  // No best fit: a character the code page lacks must not turn into a
  // look-alike ("＂" into a quote, "∕" into a slash) that names another
  // file or acts on the command interpreter. It stays a "?", which no
  // file name holds. A UTF-8 OEM code page loses nothing and takes no
  // such flag.
  bool utf8 = GetOEMCP() == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* lost = utf8 ? nullptr : &lossy;
  int size = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_OEMCP, flags, text.data(), size, nullptr, 0, nullptr, lost);
  if (n <= 0) return false;
  out.assign(static_cast<size_t>(n), '\0');
  n = WideCharToMultiByte(CP_OEMCP, flags, text.data(), size, out.data(), n, nullptr, lost);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return n > 0 && !lossy;
}

std::wstring SystemName(const std::string& name) {
  std::wstring wide = WideText(name);
  if (wide.size() < kPlainNameMax || StartsWith(wide, L"\\\\?\\")) return wide;
  // Longer: first the system's own reading of the plain form (a device
  // name, the dots and spaces it drops at the end of a component), so
  // that the name means what it would mean if it were short; then the
  // \\?\ form of that, which the calls take at any length.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n);
  if (StartsWith(full, L"\\\\.\\")) return full;  // a device
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return wide;
}

bool IsDosDeviceName(const std::string& name) {
  // The system's own reading: a reserved name (CON, NUL, COM1, ...) in any
  // directory is the device, as on DOS, where the system still takes it so.
  std::wstring wide = WideText(name);
  if (StartsWith(wide, L"\\\\.\\")) return true;
  if (wide.empty() || StartsWith(wide, L"\\\\?\\")) return false;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  return n > 0 && n < full.size() && StartsWith(full, L"\\\\.\\");
}

}  // namespace filsift
