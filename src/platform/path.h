// How the system spells file names: the full path of a name as the operator
// typed it, and the characters that end the directory part of a name.
#pragma once

#include <string>

namespace filsift {

// The full path of `name` against the current directory, with "." and ".."
// components resolved (never above the root). An empty name gives the
// current directory with its final separator.
//  POSIX: "/" is the only separator and letter case stays as typed.
//  Windows: as on DOS: a drive letter and a colon (the current drive when
//  none is given), "\" as the separator, the letters a to z upper-cased.
std::string FullPathOf(const std::string& name);

// True for a character that ends the directory part of a name ("/" on
// POSIX; "\" and ":" on Windows).
bool EndsDirectoryPart(char c);

}  // namespace filsift
