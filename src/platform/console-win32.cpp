// The Windows console as the PC's: keystrokes from its input events with
// their scan codes, its cells and cursor read back from the screen buffer,
// the cursor's shape through the console, and the speaker's tones.
#include "platform/win32_internal.h"

#include "platform/console_io.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace filsift {
namespace {

constexpr DWORD kReadSliceMs = 100;

// A key of the cursor block or a function key: its PC scan codes alone and
// with Shift, Ctrl and Alt.
struct PcKey {
  WORD vk;
  uint8_t plain, shift, ctrl, alt;
  bool cursorBlock;  // has a key of its own beside the number pad
};

constexpr PcKey kExtendedKeys[] = {
    {VK_F1, 59, 84, 94, 104, false},     {VK_F2, 60, 85, 95, 105, false},
    {VK_F3, 61, 86, 96, 106, false},     {VK_F4, 62, 87, 97, 107, false},
    {VK_F5, 63, 88, 98, 108, false},     {VK_F6, 64, 89, 99, 109, false},
    {VK_F7, 65, 90, 100, 110, false},    {VK_F8, 66, 91, 101, 111, false},
    {VK_F9, 67, 92, 102, 112, false},    {VK_F10, 68, 93, 103, 113, false},
    {VK_F11, 133, 135, 137, 139, false}, {VK_F12, 134, 136, 138, 140, false},
    {VK_UP, 72, 72, 141, 152, true},     {VK_DOWN, 80, 80, 145, 160, true},
    {VK_LEFT, 75, 75, 115, 155, true},   {VK_RIGHT, 77, 77, 116, 157, true},
    {VK_HOME, 71, 71, 119, 151, true},   {VK_END, 79, 79, 117, 159, true},
    {VK_PRIOR, 73, 73, 132, 153, true},  {VK_NEXT, 81, 81, 118, 161, true},
    {VK_INSERT, 82, 82, 146, 162, true}, {VK_DELETE, 83, 83, 147, 163, true},
};

bool cursorSaved = false;
CONSOLE_CURSOR_INFO cursorFound{};

bool Window(SMALL_RECT& window, COORD& cursor) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!TerminalPresent() || !GetConsoleScreenBufferInfo(ConsoleOutput(), &info)) return false;
  window = info.srWindow;
  cursor = info.dwCursorPosition;
  return true;
}

}  // namespace

KEY_EVENT_RECORD OemKeyEvent(const KEY_EVENT_RECORD& wide) {
  KEY_EVENT_RECORD k = wide;
  std::string text;
  WCHAR c = wide.uChar.UnicodeChar;
  // A character the code page lacks is no key the program can take.
  bool known = c == 0 || (NarrowText(std::wstring_view(&c, 1), text) && text.size() == 1);
  k.uChar.UnicodeChar = 0;
  k.uChar.AsciiChar = known && c != 0 ? text[0] : '\0';
  return k;
}

bool PcKeystrokeOf(const KEY_EVENT_RECORD& k, ConsoleKey& out) {
  DWORD state = k.dwControlKeyState;
  bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  bool shift = (state & SHIFT_PRESSED) != 0;
  auto scan = static_cast<uint8_t>(k.wVirtualScanCode);
  for (const PcKey& key : kExtendedKeys) {
    if (key.vk != k.wVirtualKeyCode) continue;
    bool numberPad = key.cursorBlock && (state & ENHANCED_KEY) == 0;
    // On the number pad with Num Lock on (or Shift) the key types its digit.
    if (numberPad && k.uChar.AsciiChar != 0) break;
    out.scan = alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain;
    // The separate cursor block reads E0h before its scan code, as with the
    // enhanced keyboard services.
    out.code = key.cursorBlock && !numberPad ? 0xE0 : 0;
    return true;
  }
  auto c = static_cast<unsigned char>(k.uChar.AsciiChar);
  // Alt with a letter or digit: 0 and the key's scan code, as on the PC.
  if (alt && !ctrl && c != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
    out.code = 0;
    out.scan = scan;
    return true;
  }
  // Keys whose character is the key's own, where the console gives none
  // (Wine's gives Escape without its character).
  if (c == 0 && !alt) {
    switch (k.wVirtualKeyCode) {
      case VK_ESCAPE: c = 27; break;
      case VK_RETURN: c = 13; break;
      case VK_TAB: c = 9; break;
      case VK_BACK: c = 8; break;
      default: break;
    }
  }
  if (c == 0) return false;
  out.code = c;
  out.scan = scan;
  return true;
}

bool ConsoleIsPcLike() { return true; }

size_t ConsoleReadKeys(ConsoleKey* keys, size_t max, int timeoutMs) {
  if (!TerminalPresent() || max == 0) return 0;
  int64_t deadline = timeoutMs < 0 ? -1 : SteadyMs() + timeoutMs;
  HANDLE in = ConsoleInput();
  for (;;) {
    // A Ctrl-C that the console handled itself (outside a key wait) comes
    // through the control handler as the typed interrupt, not from here.
    size_t n = 0;
    DWORD waiting = 0;
    while (n < max && GetNumberOfConsoleInputEvents(in, &waiting) && waiting > 0) {
      INPUT_RECORD records[64];
      DWORD got = 0;
      DWORD want = std::min<DWORD>({waiting, 64, static_cast<DWORD>(max - n)});
      if (!ReadConsoleInputW(in, records, want, &got) || got == 0) break;
      for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
        ConsoleKey key;
        if (!PcKeystrokeOf(OemKeyEvent(records[i].Event.KeyEvent), key)) continue;
        for (WORD r = 0; r < std::max<WORD>(records[i].Event.KeyEvent.wRepeatCount, 1) && n < max; ++r)
          keys[n++] = key;
      }
    }
    if (n > 0) return n;
    if (PendingSignal() != 0) return 0;
    int64_t left = deadline < 0 ? kReadSliceMs : deadline - SteadyMs();
    if (left <= 0) return 0;
    (void)WaitForSingleObject(in, static_cast<DWORD>(std::min<int64_t>(left, kReadSliceMs)));
  }
}

bool ConsoleCursorAt(int& x, int& y) {
  SMALL_RECT w;
  COORD c;
  if (!Window(w, c)) return false;
  x = c.X - w.Left + 1;
  y = c.Y - w.Top + 1;
  return x >= 1 && y >= 1 && c.Y <= w.Bottom;
}

bool ConsoleGotoXY(int x, int y) {
  SMALL_RECT w;
  COORD c;
  if (!Window(w, c)) return false;
  if (x < 1 || y < 1 || w.Left + x - 1 > w.Right || w.Top + y - 1 > w.Bottom) return false;
  COORD to{static_cast<SHORT>(w.Left + x - 1), static_cast<SHORT>(w.Top + y - 1)};
  return SetConsoleCursorPosition(ConsoleOutput(), to) != 0;
}

bool ConsoleReadCell(int x, int y, char& ch, uint8_t& attribute) {
  SMALL_RECT w;
  COORD c;
  if (!Window(w, c)) return false;
  if (x < 1 || y < 1 || w.Left + x - 1 > w.Right || w.Top + y - 1 > w.Bottom) return false;
  COORD at{static_cast<SHORT>(w.Left + x - 1), static_cast<SHORT>(w.Top + y - 1)};
  DWORD got = 0;
  WCHAR buf = L' ';
  WORD attr = 0;
  if (!ReadConsoleOutputCharacterW(ConsoleOutput(), &buf, 1, at, &got) || got != 1) return false;
  if (!ReadConsoleOutputAttribute(ConsoleOutput(), &attr, 1, at, &got) || got != 1) return false;
  std::string text;
  ch = NarrowText(std::wstring_view(&buf, 1), text) && text.size() == 1 ? text[0] : '?';
  attribute = static_cast<uint8_t>(attr & 0xFF);
  return true;
}

bool ConsoleWriteCells(int x, int y, const char* chars, const uint8_t* attributes, int count) {
  SMALL_RECT w;
  COORD c;
  if (!Window(w, c)) return false;
  int width = w.Right - w.Left + 1, height = w.Bottom - w.Top + 1;
  // Row by row: a run that passes the last column goes on at column 1 of
  // the next row, as in the PC's video memory.
  int done = 0;
  while (done < count) {
    int cx = x + done, cy = y;
    cy += (cx - 1) / width;
    cx = (cx - 1) % width + 1;
    if (cy < 1 || cy > height || cx < 1) break;
    int run = std::min(count - done, width - cx + 1);
    COORD at{static_cast<SHORT>(w.Left + cx - 1), static_cast<SHORT>(w.Top + cy - 1)};
    DWORD put = 0;
    // One character of the code page is one cell.
    std::wstring cells = WideText(std::string_view(chars + done, static_cast<size_t>(run)));
    if (cells.size() != static_cast<size_t>(run) ||
        !WriteConsoleOutputCharacterW(ConsoleOutput(), cells.data(), static_cast<DWORD>(run), at, &put))
      return false;
    if (attributes != nullptr) {
      WORD attrs[256];
      int n = std::min(run, 256);
      for (int i = 0; i < n; ++i) attrs[i] = attributes[done + i];
      if (!WriteConsoleOutputAttribute(ConsoleOutput(), attrs, static_cast<DWORD>(n), at, &put)) return false;
    }
    done += run;
  }
  return true;
}

bool ConsoleAttributeAtCursor(uint8_t& attribute) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!TerminalPresent() || !GetConsoleScreenBufferInfo(ConsoleOutput(), &info)) return false;
  attribute = static_cast<uint8_t>(info.wAttributes & 0xFF);
  return true;
}

bool ConsoleSetCursor(CursorLook look) {
  if (!TerminalPresent()) return false;
  HANDLE out = ConsoleOutput();
  if (!cursorSaved) {
    if (!GetConsoleCursorInfo(out, &cursorFound)) return false;
    cursorSaved = true;
  }
  CONSOLE_CURSOR_INFO info = cursorFound;
  switch (look) {
    case CursorLook::kHidden:
      info.bVisible = FALSE;
      break;
    case CursorLook::kNormal:
      // Lines 6 to 7 of an 8-line cell: a quarter of it.
      info.dwSize = 25;
      info.bVisible = TRUE;
      break;
    case CursorLook::kAsFound:
      break;
  }
  return SetConsoleCursorInfo(out, &info) != 0;
}

ToneResult ConsoleTone(unsigned hz, unsigned ms) {
  if (!TerminalPresent()) return ToneResult::kNoTones;
  return Beep(hz, ms) ? ToneResult::kSounded : ToneResult::kSilent;
}

}  // namespace filsift
