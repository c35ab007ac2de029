// The keyboard over the terminal's bytes, and the break state.
//
// The terminal is in the run's mode (Ctrl-C a key, no echo) only while a key
// is awaited: a blocking ReadKeyCode and WaitKeyOrTimeout. Outside a wait
// the terminal keeps its own settings and its keys; a Ctrl-C typed there
// arrives as the terminal's interrupt and is handed out as the Ctrl-C key.
#include <algorithm>
#include <deque>
#include <vector>

#include "console/console.h"
#include "console/console_internal.h"
#include "console/device.h"
#include "console/keys.h"
#include "platform/signals.h"
#include "util/break.h"

namespace filsift {
namespace {

bool PendingScan = false;
uint8_t LastScanCode = 0;

KeyDecoder decoder;
std::deque<KeyStroke> typeAhead;

int waitDepth = 0;  // key waits in progress; the run's mode is set while > 0

constexpr size_t kReadChunk = 256;
constexpr int kMaxDrainReads = 64;
constexpr int kWaitSliceMs = 100;
constexpr KeyStroke kCtrlCKey{3, 0x2E};

// A Ctrl-C typed while the terminal kept its signal keys (during the pass)
// waits in the keyboard like the key itself. The terminal echoed it where
// its cursor was, so the screen picture no longer holds.
void TakeInterruptKey() {
  if (!Device().typedInterrupt()) return;
  typeAhead.push_back(kCtrlCKey);
  ScreenForget();
}

// Takes what the terminal holds into the type-ahead buffer, waiting at most
// `timeoutMs` for the first byte.
void Pump(int timeoutMs) {
  ConsoleDevice& dev = Device();
  NoticeContinue();
  TakeInterruptKey();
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
  waitDepth = 0;
}

void KeyboardStartup() {
  Device().open();
  // Every terminal key has a code here: the keyboard is always the enhanced
  // one, so there is nothing to detect.
  PendingScan = false;
}

void NoticeContinue() {
  // Stopped and continued: whoever stopped the run (the shell) may have put
  // its own settings back meanwhile, and wrote on the screen.
  if (!TakeContinued()) return;
  if (waitDepth > 0) Device().setRunMode();
  ScreenForget();
}

void BeginKeyWait() {
  if (!Device().present()) return;
  if (waitDepth++ == 0) Device().setRunMode();
}

void EndKeyWait() {
  if (waitDepth == 0) return;
  if (--waitDepth > 0) return;
  // A key whose sequence has begun is taken whole before the terminal gets
  // its settings back, so that no half of it is left for the shell.
  // Bounded, so that a stream of sequences cannot hold the wait open.
  ConsoleDevice& dev = Device();
  int64_t giveUp = dev.nowMs() + 4 * kEscapeWaitMs;
  for (int64_t deadline = KeyDecoderDeadline(decoder); deadline >= 0 && dev.present() && dev.nowMs() < giveUp;
       deadline = KeyDecoderDeadline(decoder)) {
    Pump(static_cast<int>(std::clamp<int64_t>(deadline - dev.nowMs(), 0, kWaitSliceMs)));
  }
  dev.restoreSaved();
}

void RestoreBreakState() {
  Device().restoreSaved();
  waitDepth = 0;
}

void ChildHadTerminal() { ScreenForget(); }

void AwaitKey(unsigned ms) {
  ConsoleDevice& dev = Device();
  // A console that gives keystrokes is waited on: a wait on its input is
  // what hands a key over there (under Wine nothing else does), and it
  // ends as soon as one comes. A terminal's bytes wait for the next look.
  if (dev.readKeys != nullptr && dev.present() && typeAhead.empty()) {
    Pump(static_cast<int>(ms));
    return;
  }
  dev.delay(ms);
}

bool KeyWaiting() {
  PollBreak();
  TakeInterruptKey();
  if (typeAhead.empty() && Device().present()) Pump(0);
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
  TakeInterruptKey();
  if (typeAhead.empty() && dev.present()) {
    BeginKeyWait();
    while (typeAhead.empty()) {
      PollBreak();
      if (!dev.present()) break;
      int timeout = kWaitSliceMs;
      int64_t deadline = KeyDecoderDeadline(decoder);
      if (deadline >= 0) {
        timeout = static_cast<int>(std::clamp<int64_t>(deadline - dev.nowMs(), 0, kWaitSliceMs));
      }
      Pump(timeout);
    }
    EndKeyWait();
  }
  // No terminal (or it went away): as if a key other than Escape came.
  if (typeAhead.empty()) return 13;
  KeyStroke k = typeAhead.front();
  typeAhead.pop_front();
  LastScanCode = k.scan;
  int code = FirstKeyCode(k);
  if (code == 0) PendingScan = true;
  return code;
}

void FlushKeyboard() {
  TakeInterruptKey();
  if (Device().present()) Pump(0);
  typeAhead.clear();
  // The rest of a sequence begun before the flush is not a new key.
  DecoderDropPending(decoder);
}

}  // namespace filsift
