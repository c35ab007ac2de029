// File names on POSIX: "/" separates, letter case stays as typed.
#include "platform/path.h"

#include <string>

#include "platform/dos.h"

namespace filsift {

AnchoredName AnchorName(const std::string& name) {
  AnchoredName a;
  a.separator = '/';
  a.namesDirectory = name.empty();
  a.rest = name;
  if (!name.empty() && name[0] == '/') {
    a.root = "/";
    return a;
  }
  // When the current directory cannot be named, the name stays relative, so
  // that it still means the file the operator meant, never one under "/".
  std::string cwd;
  if (CurrentDirectory(cwd)) {
    a.root = "/";
    a.rest = cwd + "/" + name;
  }
  return a;
}

bool EndsDirectoryPart(char c) { return c == '/'; }

}  // namespace filsift
