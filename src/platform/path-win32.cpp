// File names on Windows, as on DOS: a drive letter and a colon, "\" as the
// separator, letters upper-cased (the file systems ignore case).
#include "platform/win32_internal.h"

#include "platform/path.h"

#include <string>

#include "platform/dos.h"

namespace filsift {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The current directory of a drive ("D:\WORK", or "D:\" at its root).
std::string CurrentDirectoryOf(char drive) {
  std::string cwd;
  if (CurrentDirectory(cwd) && cwd.size() >= 2 && Upper(cwd[0]) == drive && cwd[1] == ':')
    return cwd;
  std::string driveName = {drive, ':'};
  std::wstring wide = WideText(driveName);
  std::wstring buf(32768, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  std::string dir;
  if (n == 0 || n >= buf.size() || !NarrowText(std::wstring_view(buf.data(), n), dir)) return driveName + "\\";
  return dir;
}

}  // namespace

AnchoredName AnchorName(const std::string& typed) {
  AnchoredName a;
  a.separator = '\\';
  // Windows takes "/" for "\" everywhere; so does the expansion, so that the
  // directory part of the result is found.
  std::string name = typed;
  for (char& c : name)
    if (c == '/') c = '\\';
  std::string full;
  // Nothing after the drive, or a final backslash: the result names a
  // directory and keeps its final backslash.
  bool keepFinal = name.empty() || name.back() == '\\';
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
    // A network name (\\server\share\...): no drive; the share is its root.
    full = name;
  } else {
    char drive;
    std::string rest;
    if (name.size() >= 2 && name[1] == ':') {
      drive = Upper(name[0]);
      rest = name.substr(2);
      if (rest.empty()) keepFinal = true;
    } else {
      std::string cwd;
      drive = CurrentDirectory(cwd) && cwd.size() >= 2 && cwd[1] == ':' ? Upper(cwd[0]) : 'C';
      rest = name;
    }
    full.assign(1, drive).append(":");
    if (rest.empty() || rest[0] != '\\') {
      std::string dir = CurrentDirectoryOf(drive);
      // The directory part without the drive: "\" at the root, else
      // "\WORK\" with its final backslash.
      std::string tail = dir.size() > 2 ? dir.substr(2) : std::string();
      if (tail.empty() || tail[0] != '\\') tail.insert(0, 1, '\\');
      if (tail.back() != '\\') tail += '\\';
      full += tail;
    }
    full += rest;
  }
  for (char& c : full) c = Upper(c);
  if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
    // \\SERVER\SHARE stays the root of a network name; short of a share,
    // the name is taken as it stands.
    size_t server = full.find('\\', 2);
    size_t share = server == std::string::npos ? std::string::npos : full.find('\\', server + 1);
    if (share == std::string::npos) {
      a.root = full;
      return a;
    }
    a.root = full.substr(0, share + 1);
    a.rest = full.substr(share + 1);
  } else {
    a.root = full.substr(0, 3);  // "D:\"
    a.rest = full.substr(3);
  }
  a.namesDirectory = keepFinal;
  return a;
}

bool EndsDirectoryPart(char c) { return c == '\\' || c == ':'; }

}  // namespace filsift
