// The Windows console's key events as PC keystrokes. The mapping runs
// everywhere; the console itself only where there is one (a real Windows
// console, or Wine on a terminal), and is skipped elsewhere.
#include "platform/win32_internal.h"

#include <gtest/gtest.h>

#include "platform/console_io.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace filsift {
namespace {

KEY_EVENT_RECORD Key(WORD vk, WORD scan, char c, DWORD state = 0) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = TRUE;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.wVirtualScanCode = scan;
  k.uChar.AsciiChar = c;
  k.dwControlKeyState = state;
  return k;
}

TEST(ConsoleKeys, KeyEventsReadAsOnThePc) {
  struct Case {
    const char* what;
    KEY_EVENT_RECORD event;
    uint8_t code, scan;
  } cases[] = {
      {"a", Key('A', 0x1E, 'a'), 'a', 0x1E},
      {"Enter", Key(VK_RETURN, 0x1C, '\r'), 13, 0x1C},
      {"Escape", Key(VK_ESCAPE, 0x01, 0x1B), 27, 0x01},
      {"Escape without its character (Wine)", Key(VK_ESCAPE, 0x01, 0), 27, 0x01},
      {"Enter without its character", Key(VK_RETURN, 0x1C, 0), 13, 0x1C},
      {"Ctrl-C", Key('C', 0x2E, 0x03, LEFT_CTRL_PRESSED), 3, 46},
      {"F1", Key(VK_F1, 0x3B, 0), 0, 59},
      {"F10", Key(VK_F10, 0x44, 0), 0, 68},
      {"F11", Key(VK_F11, 0x57, 0), 0, 133},
      {"F12", Key(VK_F12, 0x58, 0), 0, 134},
      {"Shift-F1", Key(VK_F1, 0x3B, 0, SHIFT_PRESSED), 0, 84},
      {"Ctrl-F1", Key(VK_F1, 0x3B, 0, LEFT_CTRL_PRESSED), 0, 94},
      {"Alt-F1", Key(VK_F1, 0x3B, 0, LEFT_ALT_PRESSED), 0, 104},
      {"Up of the cursor block", Key(VK_UP, 0x48, 0, ENHANCED_KEY), 0xE0, 72},
      {"Up of the number pad", Key(VK_UP, 0x48, 0), 0, 72},
      {"Del of the cursor block", Key(VK_DELETE, 0x53, 0, ENHANCED_KEY), 0xE0, 83},
      {"Ctrl-Left", Key(VK_LEFT, 0x4B, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED), 0xE0, 115},
      {"Alt-X", Key('X', 0x2D, 'x', LEFT_ALT_PRESSED), 0, 0x2D},
  };
  for (const Case& c : cases) {
    ConsoleKey k;
    ASSERT_TRUE(PcKeystrokeOf(c.event, k)) << c.what;
    EXPECT_EQ(k.code, c.code) << c.what;
    EXPECT_EQ(k.scan, c.scan) << c.what;
  }
  // With Num Lock on, the number pad types its digit.
  ConsoleKey k;
  ASSERT_TRUE(PcKeystrokeOf(Key(VK_UP, 0x48, '8', NUMLOCK_ON), k));
  EXPECT_EQ(k.code, '8');
  // A modifier alone is no keystroke.
  EXPECT_FALSE(PcKeystrokeOf(Key(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), k));
  EXPECT_FALSE(PcKeystrokeOf(Key(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED), k));
}

// Needs a real console: typed keys come back as keystrokes, a cell written
// reads back, the cursor's shape comes back as found.
TEST(RealConsole, KeysCellsAndCursor) {
  if (!TerminalOpen()) GTEST_SKIP() << "no console here (a real Windows console, or Wine on a terminal)";
  INPUT_RECORD in[2] = {};
  in[0].EventType = in[1].EventType = KEY_EVENT;
  in[0].Event.KeyEvent = Key(VK_F1, 0x3B, 0);
  in[1].Event.KeyEvent = Key('Q', 0x10, 'q');
  DWORD n = 0;
  ASSERT_TRUE(WriteConsoleInputA(ConsoleInput(), in, 2, &n));
  ConsoleKey keys[4];
  ASSERT_EQ(ConsoleReadKeys(keys, 4, 1000), 2u);
  EXPECT_EQ(keys[0].code, 0);
  EXPECT_EQ(keys[0].scan, 59);
  EXPECT_EQ(keys[1].code, 'q');

  int x = 0, y = 0;
  ASSERT_TRUE(ConsoleCursorAt(x, y));
  const char text[] = "cells";
  const uint8_t attrs[5] = {0x07, 0x07, 0x07, 0x07, 0x07};
  ASSERT_TRUE(ConsoleWriteCells(1, y, text, attrs, 5));
  char c = 0;
  uint8_t a = 0;
  ASSERT_TRUE(ConsoleReadCell(3, y, c, a));
  EXPECT_EQ(c, 'l');
  EXPECT_TRUE(ConsoleGotoXY(1, y));

  CONSOLE_CURSOR_INFO found{};
  ASSERT_TRUE(GetConsoleCursorInfo(ConsoleOutput(), &found));
  ASSERT_TRUE(ConsoleSetCursor(CursorLook::kHidden));
  ASSERT_TRUE(ConsoleSetCursor(CursorLook::kAsFound));
  CONSOLE_CURSOR_INFO back{};
  ASSERT_TRUE(GetConsoleCursorInfo(ConsoleOutput(), &back));
  EXPECT_EQ(back.bVisible, found.bVisible);
  EXPECT_EQ(back.dwSize, found.dwSize);
}

// Needs a real console: Ctrl-C is kept as a key for the keyboard, Ctrl-Break
// is recorded as the platform's break.
TEST(RealConsole, CtrlCIsAKeyCtrlBreakTheBreak) {
  if (!TerminalOpen()) GTEST_SKIP() << "no console here (a real Windows console, or Wine on a terminal)";
  InstallBreakSignals();
  // Outside a key wait the console handles Ctrl-C: the handler keeps it as
  // the typed interrupt.
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  bool typed = false;
  for (int i = 0; i < 200 && !typed; ++i) {
    typed = TakeTypedInterrupt();
    if (!typed) Sleep(10);
  }
  EXPECT_TRUE(typed);
  EXPECT_FALSE(TakeTypedInterrupt());  // once
  EXPECT_EQ(PendingSignal(), 0);
  // In a key wait it is a key: 3 with the scan code of C.
  TerminalSetRunMode();
  INPUT_RECORD in{};
  in.EventType = KEY_EVENT;
  in.Event.KeyEvent.bKeyDown = TRUE;
  in.Event.KeyEvent.wRepeatCount = 1;
  in.Event.KeyEvent.wVirtualKeyCode = 'C';
  in.Event.KeyEvent.wVirtualScanCode = 0x2E;
  in.Event.KeyEvent.uChar.AsciiChar = 3;
  in.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(ConsoleInput(), &in, 1, &written));
  ConsoleKey keys[2];
  size_t n = ConsoleReadKeys(keys, 2, 2000);
  TerminalRestoreSaved();
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(keys[0].code, 3);
  EXPECT_EQ(keys[0].scan, 46);
  EXPECT_EQ(PendingSignal(), 0);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) GTEST_SKIP() << "this console sends no Ctrl-Break (Wine's)";
  for (int i = 0; i < 200 && PendingSignal() == 0; ++i) Sleep(10);
  EXPECT_NE(PendingSignal(), 0);
  ClearBreak();
}

}  // namespace
}  // namespace filsift
