// Test support for the Windows tests: a fixture with a private temporary
// directory (its full name as the program spells it: upper-cased, with a
// drive letter), and file helpers over Win32 that take names as the
// program does (OEM code page, any length). Test-only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace filsift::test_support {

// Only the ASCII letters a to z change; every other byte stays as it is, whatever the locale.
inline std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Text in the program's bytes (the OEM code page) as UTF-16.
inline std::wstring Wide(const std::string& text) {
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

// Names here are the program's bytes, as the program takes them; a long
// one goes to the calls in the \\?\ form.
inline std::wstring SysName(const std::string& name) {
  std::wstring w = Wide(name);
  if (w.size() >= MAX_PATH - 12 && w.size() > 2 && w[1] == L':') w.insert(0, L"\\\\?\\");
  return w;
}

// The same name back in the OEM code page.
inline std::string OemName(const std::wstring& name) {
  int n = ::WideCharToMultiByte(CP_OEMCP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_OEMCP, 0, name.data(), static_cast<int>(name.size()), s.data(), n, nullptr, nullptr);
  return s;
}

inline bool MakeDirectory(const std::string& path) { return ::CreateDirectoryW(SysName(path).c_str(), nullptr) != 0; }

inline bool SetAttributes(const std::string& path, DWORD attributes) {
  return ::SetFileAttributesW(SysName(path).c_str(), attributes) != 0;
}

inline DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(SysName(path).c_str()); }

// Removes `path` with everything in it, whatever its attributes.
inline void RemoveTree(const std::string& path) {
  std::wstring wide = SysName(path);
  DWORD a = ::GetFileAttributesW(wide.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (!::DeleteFileW(wide.c_str())) ::RemoveDirectoryW(wide.c_str());
    return;
  }
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((wide + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = fd.cFileName;
      if (n != L"." && n != L"..") RemoveTree(path + "\\" + OemName(n));
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  ::RemoveDirectoryW(wide.c_str());
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(SysName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  ::CloseHandle(h);
  return ok;
}

inline std::string ReadBytes(const std::string& path) {
  HANDLE h = ::CreateFileW(SysName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(h);
  return out;
}

inline bool Exists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// A fresh directory below the system's temporary directory, removed with
// everything in it afterwards. dir_ is its full name, upper-cased.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH + 1];
    DWORD n = ::GetTempPathA(sizeof base, base);
    ASSERT_GT(n, 0u);
    char full[MAX_PATH + 1];
    ASSERT_GT(::GetFullPathNameA(base, sizeof full, full, nullptr), 0u);
    std::string root = full;
    if (!root.empty() && root.back() == '\\') root.pop_back();
    for (unsigned i = 0; i < 1000; ++i) {
      std::string candidate = root + "\\fst" + std::to_string(::GetCurrentProcessId()) + "_" +
                              std::to_string(::GetTickCount() + i);
      if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
        dir_ = Upper(candidate);
        return;
      }
    }
    FAIL() << "no temporary directory";
  }
  void TearDown() override {
    if (!dir_.empty()) RemoveTree(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  std::string Make(const std::string& name, const std::string& bytes, DWORD attributes = 0) {
    std::string p = Path(name);
    EXPECT_TRUE(WriteBytes(p, bytes)) << p;
    if (attributes != 0) {
      EXPECT_TRUE(SetAttributes(p, attributes)) << p;
    }
    return p;
  }

  std::string dir_;
};

}  // namespace filsift::test_support
