/*
 * Cuts the text at the first Ctrl-Z and splits it into lines, then walks these once, gathering
 * each entry whole before it is added to `kept` or `moved`. Nothing is kept between calls.
 */
#include "sift_model.h"

#include <vector>

namespace filsift::test {

Sifted SiftText(const std::string& data, const std::string& phrase, int column) {
  std::vector<std::string> lines;
  std::string text = data.substr(0, data.find('\x1a'));
  for (size_t i = 0; i < text.size();) {
    size_t stop = text.find_first_of("\r\n", i);
    if (stop == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, stop - i));
    i = stop + 1;
    if (text[stop] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  Sifted s;
  s.empty = lines.empty() || (lines.size() == 1 && lines[0].empty());
  if (s.empty) return s;
  auto continues = [](const std::string& l) {
    return !l.empty() && (l[0] == ' ' || l.find('|') != std::string::npos);
  };
  // Columns count from 1, so `column` must be at least 1. With column 34, a head line of 20
  // characters lacks its description in the empty-area mode, but not when a phrase is sought.
  auto lacks = [&](const std::string& head) {
    size_t from = static_cast<size_t>(column - 1);
    if (!phrase.empty()) return head.size() >= from + phrase.size() && head.compare(from, phrase.size(), phrase) == 0;
    return head.size() <= from || head.find_first_not_of(' ', from) == std::string::npos;
  };
  for (size_t i = 0; i < lines.size();) {
    std::string entry = lines[i] + "\r\n";
    bool missing = lacks(lines[i]);
    for (++i; i < lines.size(); ++i) {
      if (lines[i].empty()) {
        entry += "\r\n";
        ++i;
        break;
      }
      if (!continues(lines[i])) break;
      entry += lines[i] + "\r\n";
    }
    (missing ? s.moved : s.kept) += entry;
    ++s.entries;
    if (missing) ++s.noDesc;
  }
  return s;
}

}  // namespace filsift::test
