// Full path names: a name placed by the system's rules (AnchorName), with
// its "." and ".." components resolved the same way on every system.
#pragma once

#include <string>
#include <string_view>

namespace filsift {

// The full path of `name` against the current directory, with "." and ".."
// components resolved (never above the root) and repeated separators
// folded. An empty name gives the current directory with its final
// separator. Drives, separators and letter case are the system's
// (platform/path.h).
std::string FullPathOf(const std::string& name);

// `rest` under `root`, its components joined by `separator`: "." and empty
// components dropped, each ".." taking away the component before it. A
// ".." with nothing before it goes where there is a root (nothing is above
// it), and stays in a name still relative (`root` empty): there it names a
// real place, the parent of a current directory that cannot be named.
std::string ResolveDots(std::string_view root, std::string_view rest, char separator);

}  // namespace filsift
