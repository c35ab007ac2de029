// Full path names over the system's placing of a name.
#include "util/path.h"

#include <vector>

#include "platform/path.h"

namespace filsift {

// Splits a name into components kept as a stack, where ".." can pop the last one, and joins what
// remains behind the root. FullPathOf passes it the anchored name, then restores the final
// separator that the split drops.
std::string ResolveDots(std::string_view root, std::string_view rest, char separator) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t sep = rest.find(separator, i);
    if (sep == std::string_view::npos) sep = rest.size();
    std::string_view part = rest.substr(i, sep - i);
    if (part == "..") {
      // A kept ".." must not be popped by the next one, or "../../x" without a root would shrink
      // to "x".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (root.empty())
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = sep + 1;
  }
  std::string result(root);
  for (size_t k = 0; k < parts.size(); ++k) {
    // The root brings its own trailing separator, so none goes before the first component.
    if (k > 0) result += separator;
    result += parts[k];
  }
  return result;
}

std::string FullPathOf(const std::string& name) {
  AnchoredName a = AnchorName(name);
  std::string full = ResolveDots(a.root, a.rest, a.separator);
  if (a.namesDirectory) {
    if (full.empty()) full = ".";  // a relative name: the current directory itself
    if (full.back() != a.separator) full += a.separator;
  }
  return full;
}

}  // namespace filsift
