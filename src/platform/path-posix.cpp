// File names on POSIX: "/" separates, letter case stays as typed.
#include "platform/path.h"

#include <string>
#include <vector>

#include "platform/dos.h"

namespace filsift {

std::string FullPathOf(const std::string& name) {
  std::string full = name;
  bool absolute = true;
  if (name.empty() || name[0] != '/') {
    // When the current directory cannot be named (it was removed, or a
    // directory above it cannot be read), the name stays relative, so that
    // it still means the file the operator meant, never one under "/".
    std::string cwd;
    if (GetCurrentDirectory(cwd))
      full = cwd + "/" + name;
    else
      absolute = false;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t slash = full.find('/', i);
    if (slash == std::string::npos) slash = full.size();
    std::string part = full.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string result;
  for (const std::string& p : parts) {
    if (absolute || !result.empty()) result += "/";
    result += p;
  }
  if (absolute && result.empty()) result.push_back('/');  // not = "/": GCC 12 warns falsely (-Wrestrict)
  if (name.empty()) result += absolute ? (result == "/" ? "" : "/") : "./";
  return result;
}

bool EndsDirectoryPart(char c) { return c == '/'; }

}  // namespace filsift
