// Text, number and path helpers.
#include "util/text.h"

#include "platform/dos.h"
#include "platform/path.h"

namespace filsift {
namespace {

// True when the 1-based position lies within `s` and its character is a
// delimiter; a position outside the text holds no delimiter.
bool DelimiterAt(std::string_view s, const CharSet& delimiters, size_t pos) {
  return pos >= 1 && pos <= s.size() && delimiters.Has(s[pos - 1]);
}

}  // namespace

std::string PadLeft(std::string_view s, size_t width, char fill) {
  std::string result;
  if (s.size() < width) result.assign(width - s.size(), fill);
  result.append(s);
  return result;
}

std::string NextWord(std::string_view s, const CharSet& delimiters, size_t& pos) {
  if (pos < 1) pos = 1;
  const size_t last = s.size();
  // Both scans stop at the last character, even when it is a delimiter, so
  // the position never passes the end of the text.
  while (DelimiterAt(s, delimiters, pos) && pos < last) ++pos;
  const size_t start = pos;
  while (!DelimiterAt(s, delimiters, pos) && pos < last) ++pos;
  size_t length = DelimiterAt(s, delimiters, pos) ? pos - start : pos - start + 1;
  if (start > last) return {};
  return std::string(s.substr(start - 1, length));
}

std::string TrimLeft(std::string_view s, const CharSet& delimiters) {
  if (s.empty()) return {};
  size_t pos = 1;
  while (DelimiterAt(s, delimiters, pos) && pos < s.size()) ++pos;
  if (DelimiterAt(s, delimiters, pos)) return {};
  return std::string(s.substr(pos - 1));
}

std::string TrimRight(std::string_view s, const CharSet& delimiters) {
  size_t n = s.size();
  while (n > 0 && delimiters.Has(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

int64_t FileSizeOf(const std::string& name) { return RegularFileSize(name); }

bool FileIsEmpty(const std::string& name) { return FileSizeOf(name) == 0; }

std::string DirOf(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (EndsDirectoryPart(path[i - 1])) return std::string(path.substr(0, i));
  return {};
}

std::string IntToText(int64_t n) {
  // Built from the magnitude as unsigned, so the most negative value works.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char digits[24];
  size_t i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) digits[--i] = '-';
  return std::string(digits + i, sizeof digits - i);
}

std::string HexWord(uint16_t w) {
  std::string result(4, '0');
  for (int i = 3; i >= 0; --i) {
    result[static_cast<size_t>(i)] = HexDigit(w & 0xFu);
    w = static_cast<uint16_t>(w >> 4);
  }
  return result;
}

std::string VisibleControls(std::string_view s) {
  std::string shown;
  shown.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 128 && c < 160) {
      shown += "M-";
      c = static_cast<unsigned char>(c - 128);
    }
    if (c < 32) {
      shown += '^';
      shown += static_cast<char>(c + 64);
    } else if (c == 127) {
      shown += "^?";
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

char HexDigit(unsigned v) {
  v &= 0xFu;
  return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10));
}

}  // namespace filsift
