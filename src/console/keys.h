// The keys of a terminal: the bytes it sends, decoded into PC keystrokes.
// Pure: bytes and times in, keystrokes out.
//
// An ordinary byte is a keystroke of its own. A cursor or function key sends
// an escape sequence; it becomes the keystroke (0, PC scan code), which the
// keyboard hands out as 0 followed by the scan code. A lone ESC is the Escape
// key once nothing has followed it for kEscapeWaitMs. A sequence that names
// no PC key is dropped whole, never read as characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace filsift {

// A keystroke as the PC keyboard gives it: character code and scan code.
struct KeyStroke {
  uint8_t code = 0;
  uint8_t scan = 0;
  bool operator==(const KeyStroke&) const = default;
};

inline constexpr int64_t kEscapeWaitMs = 50;

struct KeyDecoder {
  std::string sequence;     // an escape sequence not yet complete
  int64_t lastByteMs = 0;   // when its last byte came
  int mouseBytesLeft = 0;   // raw bytes of a mouse report still to drop
  bool overlong = false;    // the sequence outgrew any key's; dropped at its end
  bool dropPending = false; // the sequence was typed before a flush
};

// Decodes bytes that arrived at `nowMs`; complete keystrokes are appended.
void DecodeKeyBytes(KeyDecoder& d, std::string_view bytes, int64_t nowMs,
                    std::vector<KeyStroke>& out);
// Ends a sequence after which nothing came in time: a lone ESC is Escape,
// anything longer is dropped.
void DecodeKeyTimeout(KeyDecoder& d, int64_t nowMs, std::vector<KeyStroke>& out);
// The time at which DecodeKeyTimeout decides, -1 when nothing is pending.
int64_t KeyDecoderDeadline(const KeyDecoder& d);
// Drops an unfinished sequence when it completes (a flush of type-ahead).
void DecoderDropPending(KeyDecoder& d);

// What the key reader returns first for a keystroke: 0 for an extended key
// (the scan code follows), 3 for Ctrl-Break (0, 0), else the character code.
int FirstKeyCode(KeyStroke k);

}  // namespace filsift
