// A console device for the unit tests: a terminal that delivers scripted
// bytes and records what is sent to it, a clock that moves only when the
// console waits, and a scripted time of day.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/console_internal.h"
#include "console/device.h"

namespace filsift::testing {

struct FakeConsole {
  bool present = true;
  int rows = 25;
  bool cursorControl = true;
  bool lineFeedReturns = true;
  std::string written;             // bytes sent to the terminal
  std::deque<std::string> input;   // what each read delivers, in turn
  int64_t now = 0;                 // steady milliseconds
  std::vector<TimeOfDay> times;    // answers of the time of day, in turn
  size_t timeIndex = 0;
  std::vector<unsigned> delays;    // every delay asked for
  size_t keyAfterDelay = 0;        // after this many delays a key comes (0: never)
  std::string keyThen = "k";
  int emptyReads = 0;              // reads that found nothing
  int runModeSets = 0, restores = 0;
  bool runMode = false;            // between a set and a restore
  bool keysOnlyInRunMode = false;  // reads deliver nothing outside the run's mode, as the terminal's do
  int interrupts = 0;              // Ctrl-C typed outside a wait, still to be taken
};

inline FakeConsole* fake = nullptr;

inline ConsoleDevice FakeDevice() {
  ConsoleDevice d{};
  d.open = [] { return fake->present; };
  d.present = [] { return fake->present; };
  d.rows = [] { return fake->rows; };
  d.cursorControl = [] { return fake->cursorControl; };
  d.lineFeedReturns = [] { return fake->lineFeedReturns; };
  d.setRunMode = [] {
    ++fake->runModeSets;
    fake->runMode = true;
  };
  d.restoreSaved = [] {
    ++fake->restores;
    fake->runMode = false;
  };
  d.typedInterrupt = [] {
    if (fake->interrupts == 0) return false;
    --fake->interrupts;
    return true;
  };
  d.write = [](std::string_view bytes) { fake->written.append(bytes); };
  d.read = [](char* buffer, size_t size, int timeoutMs) -> size_t {
    if (fake->input.empty() || (fake->keysOnlyInRunMode && !fake->runMode)) {
      // Waiting is time passing; a reader that never gets a key sees the
      // terminal go away instead of spinning for ever.
      if (timeoutMs > 0) fake->now += timeoutMs;
      if (++fake->emptyReads > 100000) fake->present = false;
      return 0;
    }
    std::string& chunk = fake->input.front();
    size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty()) fake->input.pop_front();
    return n;
  };
  d.nowMs = [] { return fake->now; };
  d.timeOfDay = [] {
    TimeOfDay t = fake->times.empty() ? TimeOfDay{} : fake->times[std::min(fake->timeIndex, fake->times.size() - 1)];
    ++fake->timeIndex;
    return t;
  };
  d.delay = [](unsigned ms) {
    fake->delays.push_back(ms);
    fake->now += ms;
    if (fake->keyAfterDelay != 0 && fake->delays.size() == fake->keyAfterDelay) {
      fake->input.push_back(fake->keyThen);
    }
  };
  return d;
}

// Puts a fresh fake in place for the lifetime of the object; the real
// device returns afterwards.
struct FakeConsoleScope {
  FakeConsole console;
  explicit FakeConsoleScope(bool present = true, int rows = 25) {
    console.present = present;
    console.rows = rows;
    fake = &console;
    UseConsoleDevice(FakeDevice());
  }
  ~FakeConsoleScope() {
    UseConsoleDevice(RealConsoleDevice());
    fake = nullptr;
  }
  FakeConsoleScope(const FakeConsoleScope&) = delete;
  FakeConsoleScope& operator=(const FakeConsoleScope&) = delete;
};

}  // namespace filsift::testing
