// The command line: the words, the settings they give, and the probe and
// opening of the input list.
#pragma once

#include <string>

namespace filsift {

void ParseCommandLine();
// A name as the full path the messages show and the files are opened by.
std::string ExpandPath(const std::string& name);

}  // namespace filsift
