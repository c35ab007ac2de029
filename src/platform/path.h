// How the system spells file names: where a name as the operator typed it
// stands (its root, and the components under it, against the current
// directory), and the characters that end the directory part of a name.
#pragma once

#include <string>

namespace filsift {

// A name placed as the system places it, before its "." and ".."
// components are resolved (FullPathOf, above this layer).
struct AnchoredName {
  std::string root;             // "/", "C:\", "\\SERVER\SHARE\"; empty while the name is relative
  std::string rest;             // the components under the root
  char separator = '/';         // between the components
  bool namesDirectory = false;  // the full name ends with a separator
};

// `name` against the current directory, by the system's rules.
//  POSIX: "/" is the only separator and letter case stays as typed. When
//  the current directory cannot be named (it was removed, or a directory
//  above it cannot be read), a relative name stays relative, so that it
//  still means the file the operator meant, never one under "/". The empty
//  name names the current directory.
//  Windows: as on DOS: a drive letter and a colon (the current drive when
//  none is given) and that drive's current directory, "\" as the separator
//  (a "/" is taken for one), the letters a to z upper-cased; a network
//  name (\\server\share\...) has its share as its root. The empty name, a
//  drive alone and a name ending in "\" name a directory.
AnchoredName AnchorName(const std::string& name);

// True for a character that ends the directory part of a name ("/" on
// POSIX; "\" and ":" on Windows).
bool EndsDirectoryPart(char c);

}  // namespace filsift
