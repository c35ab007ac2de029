// A second program that keeps a file open as an indexer or a virus scanner
// does: shared for reading and writing, but not for deletion, so that
// Windows refuses to replace the file while it is open. For the Windows
// whole-program tests.
//   list_holder FILE EVENT             holds FILE until it is ended
//   list_holder FILE EVENT MS DIR      lets go of FILE MS milliseconds after
//                                      a temporary file (TF*.{$}) shows in DIR
// EVENT names an event the test made; it is set once FILE is open. Exit
// code 0 when FILE was held and let go while the temporary file was still
// there (the run still waiting to replace FILE), 1 when FILE could not be
// opened, 2 when no temporary file showed in time, 3 when it was gone
// before the holder let go.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kShowsWithinMs = 60000;

bool TemporaryFileIn(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "\\TF*.{$}").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return 1;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  if (ready == nullptr) return 1;
  SetEvent(ready);
  CloseHandle(ready);
  if (argc == 3) {
    Sleep(INFINITE);
    return 0;
  }
  // The run makes its temporary file a moment before it asks for the
  // rename (the list is short): held this long after that, the file is
  // still held when the rename is first asked for.
  DWORD waited = 0;
  while (!TemporaryFileIn(argv[4])) {
    if (waited >= kShowsWithinMs) return 2;
    Sleep(10);
    waited += 10;
  }
  Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
  // The temporary file still there: the run is waiting for the rename.
  bool waiting = TemporaryFileIn(argv[4]);
  CloseHandle(file);
  return waiting ? 0 : 3;
}
