#include <gtest/gtest.h>

#include "console/console.h"
#include "console/fake_device.h"

namespace filsift {
namespace {

using testing::FakeConsoleScope;

TEST(Keyboard, ExtendedKeyHandsOutItsScanCodeNext) {
  FakeConsoleScope scope;
  scope.console.input = {"\x1bOP"};
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 0);
  // No new key: not waiting, and the scan code stays pending.
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 59);
}

TEST(Keyboard, NewKeySeenByKeyWaitingDropsPendingScanCode) {
  FakeConsoleScope scope;
  scope.console.input = {"\x1b[24~"};
  EXPECT_EQ(ReadKeyCode(), 0);
  scope.console.input = {"n"};
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 'n');
}

TEST(Keyboard, PendingScanCodeComesWithoutWaitingForAKey) {
  FakeConsoleScope scope;
  scope.console.input = {"\x1b[A"};
  EXPECT_EQ(ReadKeyCode(), 0);
  int readsBefore = scope.console.emptyReads;
  EXPECT_EQ(ReadKeyCode(), 72);
  EXPECT_EQ(scope.console.emptyReads, readsBefore);
}

TEST(Keyboard, LoneEscapeIsReadAfterTheWait) {
  FakeConsoleScope scope;
  scope.console.input = {"\x1b"};
  EXPECT_EQ(ReadKeyCode(), 27);
  EXPECT_GE(scope.console.now, 50);
  EXPECT_LT(scope.console.now, 200);
}

TEST(Keyboard, EscapeIsNotWaitingUntilItsWaitIsOver) {
  FakeConsoleScope scope;
  scope.console.input = {"\x1b"};
  EXPECT_FALSE(KeyWaiting());
  scope.console.now += 50;
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 27);
}

// A long paste arrives in many reads: no byte taken from the terminal is
// lost, however many reads it takes.
TEST(Keyboard, EveryByteReadIsDecoded) {
  FakeConsoleScope scope;
  const int kReads = 200;
  for (int i = 0; i < kReads; ++i) scope.console.input.push_back(std::string(256, static_cast<char>('a' + i % 26)));
  int keys = 0;
  while (KeyWaiting()) {
    EXPECT_EQ(ReadKeyCode(), 'a' + keys / 256 % 26);
    ++keys;
  }
  EXPECT_EQ(keys, kReads * 256);
}

TEST(Keyboard, CtrlCReadsAs3) {
  FakeConsoleScope scope;
  scope.console.input = {"\x03"};
  EXPECT_EQ(ReadKeyCode(), kKeyCtrlC);
}

TEST(Keyboard, KeysAreReadInTheOrderTyped) {
  FakeConsoleScope scope;
  scope.console.input = {"ab", "\r"};
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), 'b');
  EXPECT_EQ(ReadKeyCode(), 13);
}

TEST(Keyboard, FlushDiscardsTypeAheadButKeepsPendingScanCode) {
  FakeConsoleScope scope;
  scope.console.input = {"\x1bOQ"};
  EXPECT_EQ(ReadKeyCode(), 0);
  scope.console.input = {"abc", "\x1b[2"};
  FlushKeyboard();
  EXPECT_FALSE(KeyWaiting());
  // The rest of the sequence begun before the flush is no key either.
  scope.console.input = {"~"};
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 60);
}

TEST(Keyboard, FlushOfAnEmptyBufferReturnsAtOnce) {
  FakeConsoleScope scope;
  FlushKeyboard();
  EXPECT_EQ(scope.console.now, 0);
  EXPECT_TRUE(scope.console.delays.empty());
}

TEST(Keyboard, WithoutTerminalNoKeyWaitsAndReadingGoesOnAtOnce) {
  FakeConsoleScope scope(/*present=*/false);
  EXPECT_FALSE(KeyWaiting());
  int key = ReadKeyCode();
  EXPECT_NE(key, kKeyEscape);
  EXPECT_NE(key, kKeyCtrlC);
  EXPECT_EQ(scope.console.now, 0);
  FlushKeyboard();
}

// The terminal is in the run's mode only while a key is awaited; outside a
// wait its keys stay with it.
TEST(Keyboard, TerminalModeOnlyWhileAKeyIsAwaited) {
  FakeConsoleScope scope;
  scope.console.keysOnlyInRunMode = true;
  scope.console.input = {"y"};
  EXPECT_FALSE(KeyWaiting());
  FlushKeyboard();
  EXPECT_EQ(scope.console.input.size(), 1u);
  EXPECT_EQ(scope.console.runModeSets, 0);
  // A blocking read is a wait: the key typed before it counts.
  EXPECT_EQ(ReadKeyCode(), 'y');
  EXPECT_EQ(scope.console.runModeSets, 1);
  EXPECT_EQ(scope.console.restores, 1);
  EXPECT_FALSE(scope.console.runMode);
  // So is a timed wait; the key that ends it stays for a later look, after
  // the terminal got its settings back.
  scope.console.input = {"n", "z"};
  WaitKeyOrTimeout(6000);
  EXPECT_FALSE(scope.console.runMode);
  EXPECT_EQ(scope.console.runModeSets, 2);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 'n');
  FlushKeyboard();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(scope.console.runModeSets, 2);
  EXPECT_EQ(scope.console.restores, 2);
  RestoreBreakState();
  RestoreBreakState();
  EXPECT_EQ(scope.console.restores, 4);
}

TEST(Keyboard, EscapeAtTheEndOfAWaitIsDecidedBeforeTheSettingsGoBack) {
  FakeConsoleScope scope;
  scope.console.keysOnlyInRunMode = true;
  scope.console.input = {"\x1b"};
  WaitKeyOrTimeout(0);
  EXPECT_FALSE(scope.console.runMode);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), kKeyEscape);
}

// Ctrl-C typed while the terminal kept its signal keys (the pass) waits like
// the key, with a terminal or with none to read; other keys typed ahead in
// a wait come first, a flush drops it.
TEST(Keyboard, CtrlCTypedOutsideAWaitIsTheCtrlCKey) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "terminal" : "no terminal");
    FakeConsoleScope scope(present);
    scope.console.keysOnlyInRunMode = true;
    scope.console.interrupts = 1;
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKeyCode(), kKeyCtrlC);
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(scope.console.runModeSets, 0);
    scope.console.interrupts = 1;
    FlushKeyboard();
    EXPECT_FALSE(KeyWaiting());
  }
}

TEST(Keyboard, CtrlCTypedOutsideAWaitAnswersTheNextWait) {
  FakeConsoleScope scope;
  scope.console.interrupts = 1;
  WaitKeyOrTimeout(6000);
  EXPECT_TRUE(scope.console.delays.empty());
  EXPECT_EQ(ReadKeyCode(), kKeyCtrlC);
}

}  // namespace
}  // namespace filsift
