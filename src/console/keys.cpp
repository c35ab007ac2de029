// Terminal key sequences (xterm, tmux, screen, rxvt, the Linux console) and
// the PC scan codes they stand for.
#include "console/keys.h"

#include <cstdlib>

namespace filsift {
namespace {

constexpr char kEsc = 0x1B;
constexpr size_t kLongestSequence = 32;

// A key of the cursor block or a function key, with its PC scan codes
// alone and with Shift, Ctrl and Alt.
struct PcKey {
  uint8_t plain, shift, ctrl, alt;
};

constexpr PcKey kF[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};
constexpr PcKey kUp{72, 72, 141, 152}, kDown{80, 80, 145, 160}, kLeft{75, 75, 115, 155},
    kRight{77, 77, 116, 157}, kHome{71, 71, 119, 151}, kEnd{79, 79, 117, 159},
    kPgUp{73, 73, 132, 153}, kPgDn{81, 81, 118, 161}, kIns{82, 82, 146, 162},
    kDel{83, 83, 147, 163};
constexpr PcKey kNone{0, 0, 0, 0};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
uint8_t ScanWith(const PcKey& key, int modifier) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 2) return key.alt;
  if (bits & 4) return key.ctrl;
  if (bits & 1) return key.shift;
  return key.plain;
}

KeyStroke Extended(uint8_t scan) { return KeyStroke{0, scan}; }

KeyStroke Ordinary(unsigned char b) {
  switch (b) {
    case 0x00: return KeyStroke{0, 3};    // Ctrl-@ (Ctrl-2): 0, then 3
    case 0x03: return KeyStroke{3, 46};   // Ctrl-C
    case 0x08:
    case 0x7F: return KeyStroke{8, 14};   // Backspace
    case 0x0D: return KeyStroke{13, 28};  // Enter
    default: return KeyStroke{b, 0};
  }
}

// The numbers of a parameter string such as "1;5"; empty fields count 0.
std::vector<int> Parameters(std::string_view p) {
  std::vector<int> out;
  if (p.empty()) return out;
  int value = 0;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';') {
      out.push_back(value);
      value = 0;
    } else {
      return {};  // private forms ("<", "?", ...) name no key
    }
  }
  out.push_back(value);
  return out;
}

PcKey TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return kF[n - 11];
    case 17: case 18: case 19: case 20: case 21: return kF[n - 12];
    case 23: case 24: return kF[n - 13];
    default: return kNone;
  }
}

PcKey LetterKey(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF[0];
    case 'Q': return kF[1];
    case 'R': return kF[2];
    case 'S': return kF[3];
    default: return kNone;
  }
}

// rxvt's Shift (lower-case final after "[") and Ctrl (after "O") arrows.
PcKey RxvtArrow(char final) {
  switch (final) {
    case 'a': return kUp;
    case 'b': return kDown;
    case 'c': return kRight;
    case 'd': return kLeft;
    default: return kNone;
  }
}

// A complete sequence: the keystroke it stands for, if any.
bool Translate(const std::string& s, KeyStroke& key) {
  char final = s.back();
  if (s.size() >= 3 && s[1] == '[' && s[2] == '[') {  // Linux console F1-F5
    if (s.size() == 4 && final >= 'A' && final <= 'E') {
      key = Extended(kF[final - 'A'].plain);
      return true;
    }
    return false;
  }
  std::string_view params(s.data() + 2, s.size() - 3);
  std::vector<int> p = Parameters(params);
  if (!params.empty() && p.empty()) return false;
  int modifier = p.size() >= 2 ? p.back() : 0;
  if (s[1] == 'O') {
    if (p.size() == 1) modifier = p[0];  // ESC O 5 P
    if (p.empty()) {
      // The keypad in application mode reads as its own characters.
      if (final == 'M') { key = Ordinary(13); return true; }
      if (final >= 'j' && final <= 'y') {
        static constexpr char kPad[] = "*+,-./0123456789";
        key = Ordinary(static_cast<unsigned char>(kPad[final - 'j']));
        return true;
      }
      if (final == 'X') { key = Ordinary('='); return true; }
      PcKey r = RxvtArrow(final);
      if (r.plain != 0) { key = Extended(r.ctrl); return true; }
    }
    PcKey k = LetterKey(final);
    if (k.plain == 0) return false;
    key = Extended(ScanWith(k, modifier));
    return true;
  }
  // CSI
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (p.empty()) return false;
    PcKey k = TildeKey(p[0]);
    if (k.plain == 0) return false;
    if (final == '$') modifier = 2;
    if (final == '^') modifier = 5;
    if (final == '@') modifier = 6;
    key = Extended(ScanWith(k, modifier));
    return true;
  }
  if (final == 'Z' && p.size() <= 1) {  // Shift-Tab
    key = Extended(15);
    return true;
  }
  if (p.empty()) {
    PcKey r = RxvtArrow(final);
    if (r.plain != 0) { key = Extended(r.shift); return true; }
  }
  if (p.size() == 1 && p[0] > 1) return false;  // a count, not a key
  PcKey k = LetterKey(final);
  if (k.plain == 0) return false;
  key = Extended(ScanWith(k, modifier));
  return true;
}

void Emit(KeyDecoder& d, KeyStroke k, std::vector<KeyStroke>& out) {
  if (d.dropPending) {
    d.dropPending = false;
    return;
  }
  out.push_back(k);
}

void EndSequence(KeyDecoder& d) {
  d.sequence.clear();
  d.dropPending = false;
  d.overlong = false;
}

// One byte; false when the byte was not used and must be taken again as
// the start of something new (the sequence before it has been ended).
bool Step(KeyDecoder& d, unsigned char b, std::vector<KeyStroke>& out) {
  if (d.mouseBytesLeft > 0) {
    --d.mouseBytesLeft;
    return true;
  }
  std::string& s = d.sequence;
  if (s.empty()) {
    if (b == kEsc) s.push_back(kEsc);
    else out.push_back(Ordinary(b));
    return true;
  }
  if (s.size() == 1) {
    if (b == '[' || b == 'O') {
      s.push_back(static_cast<char>(b));
      return true;
    }
    // ESC followed by anything else: that ESC was the Escape key.
    Emit(d, KeyStroke{27, 1}, out);
    EndSequence(d);
    return false;
  }
  bool csi = s[1] == '[';
  if (csi && s.size() == 2 && b == '[') {
    s.push_back('[');
    return true;
  }
  bool linuxConsole = csi && s.size() >= 3 && s[2] == '[';
  bool parameter = b >= 0x30 && b <= 0x3F;
  bool intermediate = b >= 0x20 && b <= 0x2F;
  bool final = b >= 0x40 && b <= 0x7E;
  // rxvt ends Shift- and Ctrl-Shift forms with "$" and "@".
  if (csi && !linuxConsole && b == '$' && s.size() > 2) final = true;
  if (!linuxConsole && !final && (parameter || (csi && intermediate))) {
    if (s.size() < kLongestSequence) s.push_back(static_cast<char>(b));
    else d.overlong = true;
    return true;
  }
  if (!final) {
    // A control byte or a stray byte inside a sequence: the sequence is
    // dropped and the byte counts on its own.
    EndSequence(d);
    return false;
  }
  s.push_back(static_cast<char>(b));
  if (d.overlong) {
    EndSequence(d);
    return true;
  }
  KeyStroke key;
  if (s == "\x1b[M") {
    d.mouseBytesLeft = 3;  // an X10 mouse report: three raw bytes follow
    EndSequence(d);
    return true;
  }
  if (Translate(s, key)) Emit(d, key, out);
  EndSequence(d);
  return true;
}

}  // namespace

void DecodeKeyBytes(KeyDecoder& d, std::string_view bytes, int64_t nowMs,
                    std::vector<KeyStroke>& out) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (!Step(d, b, out)) Step(d, b, out);
  }
  if (!bytes.empty()) d.lastByteMs = nowMs;
}

void DecodeKeyTimeout(KeyDecoder& d, int64_t nowMs, std::vector<KeyStroke>& out) {
  if (KeyDecoderDeadline(d) < 0 || nowMs < KeyDecoderDeadline(d)) return;
  if (d.sequence.size() == 1) Emit(d, KeyStroke{27, 1}, out);
  EndSequence(d);
  d.mouseBytesLeft = 0;
}

int64_t KeyDecoderDeadline(const KeyDecoder& d) {
  if (d.sequence.empty() && d.mouseBytesLeft == 0) return -1;
  return d.lastByteMs + kEscapeWaitMs;
}

void DecoderDropPending(KeyDecoder& d) {
  if (!d.sequence.empty()) d.dropPending = true;
}

int FirstKeyCode(KeyStroke k) {
  if (k.scan != 0 && k.code == 0xE0) return 0;
  if (k.code == 0 && k.scan == 0) return 3;
  return k.code;
}

}  // namespace filsift
