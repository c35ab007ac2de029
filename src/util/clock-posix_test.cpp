// A delay against signals, in a child process of its own (the break
// handlers are the whole process's): a signal that only interrupts the
// nap does not cut the delay short; a break signal ends it early.
#include "util/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/signals.h"
#include "util/break.h"

namespace filsift {
namespace {

constexpr auto kDelay = std::chrono::milliseconds(400);
constexpr auto kSignalAfter = std::chrono::milliseconds(50);

volatile sig_atomic_t interrupted = 0;
extern "C" void NoteInterrupt(int) { interrupted = 1; }

// Delays while `sig` comes from another thread, then exits with 0 when the
// delay went as it should: its whole length, or ended by the break.
[[noreturn]] void DelayWhileSignalled(int sig, bool full) {
  InstallBreakSignals();
  struct sigaction sa = {};
  sa.sa_handler = NoteInterrupt;  // no SA_RESTART: the nap returns at once
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  const pthread_t delaying = pthread_self();
  std::thread sender([&] {
    std::this_thread::sleep_for(kSignalAfter);
    pthread_kill(delaying, sig);
  });
  const auto start = std::chrono::steady_clock::now();
  DelayMs(static_cast<unsigned>(kDelay.count()));
  const auto took = std::chrono::steady_clock::now() - start;
  sender.join();
  if (full) _exit(interrupted == 1 && took >= kDelay ? 0 : 1);
  _exit(BreakPending() && took < kDelay - kSignalAfter ? 0 : 2);
}

TEST(DelayMs, OnlyABreakEndsItEarly) {
  struct Case {
    const char* what;
    int sig;
    bool full;
  } cases[] = {
      {"a signal with a handler of its own", SIGWINCH, true},
      {"a break signal", SIGTERM, false},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(DelayWhileSignalled(c.sig, c.full), ::testing::ExitedWithCode(0), "") << c.what;
}

}  // namespace
}  // namespace filsift
