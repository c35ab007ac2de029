/*
 * Runs one table case of a command-line program on Windows and reports each difference through
 * gtest. RunCase makes two fresh directories, one for the case's files and one for captured
 * output, fills the first and passes both to Run, which starts the child with its standard handles
 * on files. The captured text is then split into lines and matched against patterns built from the
 * expected lines, and the directory is compared with the fixtures as the After entries amend them.
 * The directory's name links these steps: {DIR} stands for it in fixtures, arguments, environment
 * and expectations alike.
 */
#include "harness-win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <cstring>

#include "test_support-win32.h"

namespace filsift::wintest {
namespace {

using test_support::ReadBytes;
using test_support::RemoveTree;
using test_support::Upper;
using test_support::WriteBytes;

// One minute; a child still running then is terminated and the case fails.
constexpr DWORD kTimeoutMs = 60000;

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, as an empty string is found at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string SystemCmd() {
  char buf[MAX_PATH + 1];
  UINT n = ::GetSystemDirectoryA(buf, sizeof buf);
  return std::string(buf, n) + "\\cmd.exe";
}

// {TEMP} and {ADDR} are left alone here: they stand for values known only from the output, and
// LineMatches turns them into patterns.
std::string Expand(const std::string& text, const std::string& dir) {
  return Replace(Replace(text, "{DIR}", dir), "{CMD}", SystemCmd());
}

// Returns the new directory's full name in upper case, or an empty string if none could be made;
// RunCase stops on that.
std::string MakeCaseDir(const std::string& base) {
  std::string root = base;
  if (root.empty()) {
    char tmp[MAX_PATH + 1];
    DWORD n = ::GetTempPathA(sizeof tmp, tmp);
    root.assign(tmp, n);
  }
  char full[MAX_PATH + 1];
  if (::GetFullPathNameA(root.c_str(), sizeof full, full, nullptr) != 0) root = full;  // "\\" for "/"
  // The separator is added again below, so "C:\" becomes "C:" here and then "C:\fsc...".
  if (!root.empty() && root.back() == '\\') root.pop_back();
  for (unsigned i = 0; i < 1000; ++i) {
    std::string d = root + "\\fsc" + std::to_string(::GetCurrentProcessId()) + "_" +
                    std::to_string(::GetTickCount() + i);
    // CreateDirectoryA fails on a name that exists, so success means the directory is new. Two
    // calls within one clock tick start from the same name, and the second moves on to the next
    // `i`.
    if (::CreateDirectoryA(d.c_str(), nullptr)) return Upper(d);
  }
  return "";
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((test_support::SysName(dir) + L"\\*").c_str(), &fd);
  // An unreadable directory gives an empty set, so RunCase then reports every expected name as
  // missing.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string n = test_support::OemName(fd.cFileName);
    if (n != "." && n != "..") names.insert(Upper(n));
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  return names;
}

// The environment block of this process with the case's changes.
std::string EnvironmentBlock(const Case& c, const std::string& dir) {
  // Windows ignores case in variable names, so the upper-cased key lets a case's "PATH" replace an
  // inherited "Path" instead of standing beside it.
  std::map<std::string, std::string> vars;  // upper-cased name -> "Name=value"
  char* block = ::GetEnvironmentStringsA();
  for (char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
    std::string entry = p;
    // The search starts at 1 because Windows keeps entries that begin with "=", such as
    // "=C:=C:\WORK"; the name there is "=C:".
    size_t eq = entry.find('=', 1);
    if (eq == std::string::npos) continue;
    vars[Upper(entry.substr(0, eq))] = entry;
  }
  ::FreeEnvironmentStringsA(block);
  // Removal comes first, so a name in both lists ends up set.
  for (const std::string& name : c.removeEnv) vars.erase(Upper(name));
  for (const auto& [name, value] : c.env) vars[Upper(name)] = name + "=" + Expand(value, dir);
  std::string out;
  for (const auto& [key, entry] : vars) out += entry + '\0';
  // Each entry carries its own null; this further one ends the block.
  out += '\0';
  return out;
}

struct Result {
  std::string out;
  std::string err;
  DWORD exitCode = 0;
  bool timedOut = false;
};

Result Run(const Case& c, const std::string& dir, const std::string& scratch) {
  Result r;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Files rather than pipes: a child with much output cannot block on a full pipe while the parent
  // only waits. They lie in `scratch` so that they don't show up in the listing of `dir`.
  std::string outName = scratch + "\\stdout.txt", errName = scratch + "\\stderr.txt";
  HANDLE out = ::CreateFileA(outName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = ::CreateFileA(errName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  std::string line = "\"" FILSIFT_BINARY "\"";
  // Arguments are joined as they stand, so one with a space in it must bring its own quotes.
  for (const std::string& a : c.args) line += " " + Expand(a, dir);
  std::string env = EnvironmentBlock(c, dir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // No console: the run is unattended, as from a scheduler. The command
  // line is in the program's bytes (the OEM code page), as it takes it.
  std::wstring wideLine = test_support::Wide(line);
  // Handle inheritance must be on for the three standard handles to reach the child. The block is
  // in bytes, which CreateProcessW accepts because CREATE_UNICODE_ENVIRONMENT is not given.
  BOOL started = ::CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, env.data(),
                                  test_support::SysName(dir).c_str(), &si, &pi);
  ::CloseHandle(out);
  ::CloseHandle(err);
  ::CloseHandle(in);
  if (!started) {
    ADD_FAILURE() << "cannot start " << line << ": error " << ::GetLastError();
    return r;
  }
  ::CloseHandle(pi.hThread);
  if (::WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
    // TerminateProcess only starts the end; the second wait makes sure the process is gone before
    // its exit code and files are read.
    r.timedOut = true;
    ::TerminateProcess(pi.hProcess, 999);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
  }
  ::GetExitCodeProcess(pi.hProcess, &r.exitCode);
  ::CloseHandle(pi.hProcess);
  r.out = ReadBytes(outName);
  r.err = ReadBytes(errName);
  return r;
}

std::string RegexEscape(const std::string& s) {
  static const std::string special = "\\^$.|?*+()[]{}";
  std::string out;
  for (char ch : s) {
    if (special.find(ch) != std::string::npos) out += '\\';
    out += ch;
  }
  return out;
}

// The whole line must match. With `dir` C:\T, the wanted "{DIR}\A.ZIP" is escaped to
// "\{DIR\}\\A\.ZIP" and then becomes "C:\\T\\A\.ZIP".
bool LineMatches(const std::string& got, const std::string& want, const std::string& dir) {
  bool isRegex = want.rfind("re:", 0) == 0;
  std::string pattern = isRegex ? want.substr(3) : RegexEscape(want);
  // In an escaped line the placeholders stand escaped as well.
  auto key = [&](const std::string& k) { return isRegex ? k : RegexEscape(k); };
  pattern = Replace(pattern, key("{DIR}"), RegexEscape(dir));
  pattern = Replace(pattern, key("{CMD}"), RegexEscape(SystemCmd()));
  pattern = Replace(pattern, key("{TEMP}"), "TF[0-9]{6}\\.\\{\\$\\}");
  pattern = Replace(pattern, key("{ADDR}"), "[0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_match(got, std::regex(pattern));
}

}  // namespace

After Is(std::string name, std::string bytes) { return {std::move(name), std::move(bytes), After::Kind::Bytes}; }
// The bytes stay empty, as RunCase takes them from the fixture of the same name.
After Unchanged(std::string name) { return {std::move(name), "", After::Kind::Unchanged}; }
After Gone(std::string name) { return {std::move(name), "", After::Kind::Absent}; }

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

void RunCase(const Case& c) {
  std::string dir = MakeCaseDir(c.dir);
  std::string scratch = MakeCaseDir("");
  ASSERT_FALSE(dir.empty());
  ASSERT_FALSE(scratch.empty());
  for (const Fixture& f : c.files) {
    std::string path = dir + "\\" + f.name;
    if (f.directory) {
      ASSERT_TRUE(test_support::MakeDirectory(path)) << path;
    } else {
      ASSERT_TRUE(WriteBytes(path, Expand(f.bytes, dir))) << path;
    }
    // Attributes come after the contents, since a read-only file could not be written.
    if (f.attributes != 0) {
      ASSERT_TRUE(test_support::SetAttributes(path, f.attributes)) << path;
    }
  }
  if (c.beforeRun) c.beforeRun(dir);
  Result r = Run(c, dir, scratch);
  if (c.afterRun) c.afterRun();
  EXPECT_FALSE(r.timedOut) << c.name << ": did not end in time";
  // The cast lets a table write a negative code: -1 is compared as 4294967295.
  EXPECT_EQ(r.exitCode, static_cast<DWORD>(c.exit)) << c.name << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;

  Lines got;
  size_t at = 0;
  bool allCrlf = true;
  // "A\r\nB\n" gives the lines "A" and "B" but clears allCrlf; a last piece without a line feed is
  // kept as a line and clears it too.
  while (at < r.out.size()) {
    size_t lf = r.out.find('\n', at);
    if (lf == std::string::npos) {
      got.push_back(r.out.substr(at));
      allCrlf = false;
      break;
    }
    std::string l = r.out.substr(at, lf - at);
    if (l.empty() || l.back() != '\r') allCrlf = false;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    got.push_back(l);
    at = lf + 1;
  }
  EXPECT_TRUE(allCrlf) << c.name << ": every line must end in CR LF";
  EXPECT_EQ(got.size(), c.out.size()) << c.name << "\nstdout:\n" << r.out;
  for (size_t i = 0; i < std::min(got.size(), c.out.size()); ++i)
    EXPECT_TRUE(LineMatches(got[i], c.out[i], dir))
        << c.name << " line " << i + 1 << "\n  got:  " << got[i] << "\n  want: " << Expand(c.out[i], dir);

  // Names that may and must be there at the end, in upper case like those from Listing. The
  // fixtures start the set and the After entries add to it or take away.
  std::set<std::string> expected;
  for (const Fixture& f : c.files) expected.insert(Upper(f.name));
  for (const After& a : c.after) {
    std::string path = dir + "\\" + a.name;
    switch (a.kind) {
      case After::Kind::Bytes:
        EXPECT_EQ(ReadBytes(path), Expand(a.bytes, dir)) << c.name << ": " << a.name;
        expected.insert(Upper(a.name));
        break;
      case After::Kind::Unchanged: {
        auto f = std::find_if(c.files.begin(), c.files.end(), [&](const Fixture& x) { return x.name == a.name; });
        ASSERT_NE(f, c.files.end()) << a.name;
        EXPECT_EQ(ReadBytes(path), Expand(f->bytes, dir)) << c.name << ": " << a.name;
        break;
      }
      case After::Kind::Absent:
        EXPECT_EQ(test_support::AttributesOf(path), INVALID_FILE_ATTRIBUTES) << c.name << ": " << a.name;
        expected.erase(Upper(a.name));
        break;
      case After::Kind::Present:
        EXPECT_NE(test_support::AttributesOf(path), INVALID_FILE_ATTRIBUTES) << c.name << ": missing: " << a.name;
        expected.insert(Upper(a.name));
        break;
    }
  }
  // Nothing else in the case directory itself; what a case says of files
  // in its subdirectories was checked above.
  std::erase_if(expected, [](const std::string& n) { return n.find('\\') != std::string::npos; });
  std::set<std::string> found = Listing(dir);
  for (const std::string& n : found) {
    // Two letters, six characters and ".{$}" make 12, as in "TF012345.{$}".
    bool temp = n.size() == 12 && n.rfind("TF", 0) == 0 && n.substr(8) == ".{$}";
    if (temp && c.tempsMayStay) continue;
    EXPECT_TRUE(expected.count(n) == 1) << c.name << ": left behind or unexpected: " << n;
  }
  for (const std::string& n : expected)
    EXPECT_TRUE(found.count(n) == 1) << c.name << ": missing: " << n;
  RemoveTree(dir);
  RemoveTree(scratch);
}

}  // namespace filsift::wintest
