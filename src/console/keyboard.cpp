// The keyboard over the terminal's bytes, and the break state.
#include <algorithm>
#include <deque>
#include <vector>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/device.h"
#include "console/keys.h"
#include "platform/signals.h"

namespace filsift {
namespace {

bool PendingScan = false;
uint8_t LastScanCode = 0;

KeyDecoder decoder;
std::deque<KeyStroke> typeAhead;

// The run's mode was given up for a child; the screen picture is stale
// when it comes back.
bool childHadTerminal = false;
bool runModeSet = false;

constexpr size_t kReadChunk = 256;
constexpr int kMaxDrainReads = 64;
constexpr int kWaitSliceMs = 100;

// Takes what the terminal holds into the type-ahead buffer, waiting at most
// `timeoutMs` for the first byte.
void Pump(int timeoutMs) {
  ConsoleDevice& dev = Device();
  // Stopped and continued: the shell put its own settings back meanwhile,
  // and printed on the screen.
  if (TakeContinued() && runModeSet) {
    dev.setRunMode();
    ScreenForget();
  }
  std::vector<KeyStroke> keys;
  if (dev.readKeys != nullptr) {
    // A console that gives keystrokes with their scan codes: no decoding.
    ConsoleKey got[kReadChunk];
    size_t count = dev.readKeys(got, kReadChunk, timeoutMs);
    for (size_t i = 0; i < count; ++i) typeAhead.push_back(KeyStroke{got[i].code, got[i].scan});
    return;
  }
  char buffer[kReadChunk];
  size_t n = dev.read(buffer, sizeof buffer, timeoutMs);
  if (n == 0) {
    DecodeKeyTimeout(decoder, dev.nowMs(), keys);
  } else {
    // Every byte taken from the terminal is decoded; at most so many reads
    // at once, the rest waits for the next call.
    for (int i = 1;; ++i) {
      DecodeKeyBytes(decoder, std::string_view(buffer, n), dev.nowMs(), keys);
      if (i == kMaxDrainReads) break;
      n = dev.read(buffer, sizeof buffer, 0);
      if (n == 0) break;
    }
  }
  typeAhead.insert(typeAhead.end(), keys.begin(), keys.end());
}

}  // namespace

void ResetKeyboardState() {
  PendingScan = false;
  LastScanCode = 0;
  decoder = KeyDecoder{};
  typeAhead.clear();
  childHadTerminal = false;
  runModeSet = false;
}

void KeyboardStartup() {
  Device().open();
  // Every terminal key has a code here: the keyboard is always the enhanced
  // one, so there is nothing to detect.
  PendingScan = false;
}

void SetRunBreakState() {
  if (childHadTerminal) {
    childHadTerminal = false;
    ScreenForget();
  }
  Device().setRunMode();
  runModeSet = true;
}

void RestoreBreakState() {
  Device().restoreSaved();
  if (runModeSet) childHadTerminal = true;
  runModeSet = false;
}

bool KeyWaiting() {
  PollBreak();
  if (!Device().present()) return false;
  if (typeAhead.empty()) Pump(0);
  if (typeAhead.empty()) return false;
  PendingScan = false;
  return true;
}

int ReadKeyCode() {
  if (PendingScan) {
    PendingScan = false;
    return LastScanCode;
  }
  ConsoleDevice& dev = Device();
  while (typeAhead.empty()) {
    PollBreak();
    // No terminal (or it went away): as if a key other than Escape came.
    if (!dev.present()) return 13;
    int timeout = kWaitSliceMs;
    int64_t deadline = KeyDecoderDeadline(decoder);
    if (deadline >= 0) {
      timeout = static_cast<int>(std::clamp<int64_t>(deadline - dev.nowMs(), 0, kWaitSliceMs));
    }
    Pump(timeout);
  }
  KeyStroke k = typeAhead.front();
  typeAhead.pop_front();
  LastScanCode = k.scan;
  int code = FirstKeyCode(k);
  if (code == 0) PendingScan = true;
  return code;
}

void FlushKeyboard() {
  if (!Device().present()) return;
  Pump(0);
  typeAhead.clear();
  // The rest of a sequence begun before the flush is not a new key.
  DecoderDropPending(decoder);
}

}  // namespace filsift
