// Text, number and path helpers. Texts are byte strings; positions passed in
// and out are counted from 1.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace filsift {

// A set of 8-bit character codes: the delimiters of NextWord, TrimLeft and
// TrimRight.
class CharSet {
 public:
  CharSet() = default;
  explicit CharSet(char member) { Add(member); }
  void Add(char c) { bits_.set(static_cast<unsigned char>(c)); }
  bool Has(char c) const { return bits_.test(static_cast<unsigned char>(c)); }

 private:
  std::bitset<256> bits_;
};

// `s` right-aligned in `width` with `fill`; never shortened.
std::string PadLeft(std::string_view s, size_t width, char fill);

// Skips delimiters from `pos`, returns the word that follows and leaves `pos`
// on the delimiter that ends it, or on the last character of `s` when the
// word runs to the end. Never moves past the end of `s`.
std::string NextWord(std::string_view s, const CharSet& delimiters, size_t& pos);

std::string TrimLeft(std::string_view s, const CharSet& delimiters);
std::string TrimRight(std::string_view s, const CharSet& delimiters);

// Size in bytes of a regular file; -1 for anything else and every failure.
int64_t FileSizeOf(const std::string& name);
// True when the named regular file has size 0.
bool FileIsEmpty(const std::string& name);

// The directory part of a path, up to and including its last "/"; empty when
// it has none.
std::string DirOf(std::string_view path);

// Text with every control character in a visible form, the way `cat -v`
// shows it, so that a terminal shows it instead of obeying it: codes 0 to
// 31 as "^@" to "^_" (ESC is "^["), DEL as "^?", and the C1 codes 128 to
// 159, which a terminal in 8-bit mode obeys as ESC sequences (155 is CSI),
// as "M-^@" to "M-^_". Every other byte stays as it is.
std::string VisibleControls(std::string_view s);

// Decimal, "-" for negative values, no padding.
std::string IntToText(int64_t n);
// Four upper-case hexadecimal digits.
std::string HexWord(uint16_t w);
// One upper-case hexadecimal digit for 0 to 15.
char HexDigit(unsigned v);

}  // namespace filsift
