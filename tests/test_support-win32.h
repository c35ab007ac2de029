// Test support for the Windows tests: a fixture with a private temporary
// directory (its full name as the program spells it: upper-cased, with a
// drive letter), and file helpers over Win32. Test-only.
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

// Removes `path` with everything in it, whatever its attributes.
inline void RemoveTree(const std::string& path) {
  // The attributes are read before they are reset, because the reset clears the read-only flag
  // that would make the delete fail, and the tests below still need the old value.
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // A reparse point, such as a junction, is removed as a link and never entered, so what it points
  // to survives. DeleteFileA refuses a directory link, which then goes to RemoveDirectoryA.
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 || (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (!::DeleteFileA(path.c_str())) ::RemoveDirectoryA(path.c_str());
    return;
  }
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((path + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      // Following "." or ".." would recurse into the same directory or climb out of the tree.
      if (n != "." && n != "..") RemoveTree(path + "\\" + n);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
  }
  ::RemoveDirectoryA(path.c_str());
}

// Replaces an existing file's content; a short write counts as failure.
inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  ::CloseHandle(h);
  return ok;
}

inline std::string ReadBytes(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // Any failed open gives this text, which keeps it apart from an empty file's "".
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(h);
  return out;
}

// True for directories as well as files.
inline bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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
      // With process id 1234 and tick count 5000, the first try ends in fst1234_5000 and, if the
      // count stands still, the next in fst1234_5001.
      std::string candidate = root + "\\fst" + std::to_string(::GetCurrentProcessId()) + "_" +
                              std::to_string(::GetTickCount() + i);
      // Creation fails on a name already taken, so success means the directory is new and empty.
      if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
        dir_ = Upper(candidate);
        return;
      }
    }
    FAIL() << "no temporary directory";
  }
  void TearDown() override {
    // dir_ stays empty when SetUp found no directory, and then nothing is removed.
    if (!dir_.empty()) RemoveTree(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  // Attributes are set after the content is written, so a read-only file can be made; 0 leaves
  // them alone.
  std::string Make(const std::string& name, const std::string& bytes, DWORD attributes = 0) {
    std::string p = Path(name);
    EXPECT_TRUE(WriteBytes(p, bytes)) << p;
    if (attributes != 0) {
      EXPECT_TRUE(::SetFileAttributesA(p.c_str(), attributes)) << p;
    }
    return p;
  }

  std::string dir_;
};

}  // namespace filsift::test_support
