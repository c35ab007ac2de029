// Shared between the Windows files of the platform layer only: <windows.h>,
// and the helpers those files share.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/console_io.h"

namespace filsift {

// The program's bytes and the system's UTF-16 (names-win32.cpp): the
// program's text is in the OEM code page. WideText converts it;
// NarrowText converts back, false when a character has no form in the
// code page (it stands as "?", never as a look-alike).
std::wstring WideText(std::string_view text);
bool NarrowText(std::wstring_view text, std::string& out);
// A file name for the wide calls: as it stands, or, when it is too long
// for that, the system's reading of it in the \\?\ form, which the calls
// take at any length.
std::wstring SystemName(const std::string& name);
// True when the system takes the name for a device (CON, NUL, COM1, ...,
// also inside a directory, where it still does so).
bool IsDosDeviceName(const std::string& name);

// The DOS error code of a failed Windows call (GetLastError). Windows error
// codes descend from DOS and keep their numbers (2, 3, 5, 32, 80, ...); the
// few later ones that have a DOS twin take its number (a full disk 39, an
// existing file 80, a malformed name 3), anything else beyond DOS's range is
// 31. `creating` marks a create, which fails with 39 on a full disk.
int DosErrorFromWin32(DWORD err, bool creating);

// The run-time error number for a failed read (writing false) or write.
int RunErrorFromWin32(DWORD err, bool writing);

// Gives up this process's own open files on `name` (a list about to be
// replaced by a rename that Windows refuses while the file is open): each
// holder keeps its file as it stood, read to its end, its size and identity
// as they were, with no name left.
void GiveUpOpenFilesOf(const std::string& name);

// Takes back the files given up on `name` when the rename was refused all
// the same (another program has the file open): each is opened again, with
// its access and at its position, and takes its lock again where it held
// one, so that its holder goes on watching the file it still stands for
// and the rename can be asked for again. Each is a file of its own then,
// also one that was a duplicate of another. A file that cannot be opened
// again stays given up, no longer named.
void TakeBackOpenFilesOf(const std::string& name);

// The console's input and output (CONIN$, CONOUT$) that TerminalOpen found;
// INVALID_HANDLE_VALUE when there is none.
HANDLE ConsoleInput();
HANDLE ConsoleOutput();

// A key event read as UTF-16 with its character in the OEM code page
// (AsciiChar; 0 for one the code page lacks).
KEY_EVENT_RECORD OemKeyEvent(const KEY_EVENT_RECORD& wide);

// The keystroke of one key-down event as the PC BIOS gives it (F1 is 0 and
// 59, a key of the separate cursor block E0h and its scan code, Ctrl-C 3
// and 46); false for a key that gives none (Shift, Ctrl, Alt alone).
bool PcKeystrokeOf(const KEY_EVENT_RECORD& key, ConsoleKey& out);

}  // namespace filsift
