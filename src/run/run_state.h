// The program-wide state of one run, and the ends of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/textfile.h"

namespace filsift {

inline constexpr int kMaxLineLen = 80;
inline constexpr int kDefaultColumn = 34;
inline constexpr const char* kDefaultPhrase = "Description is unknown at this time.";

struct RunState {
  // command line
  std::string ArgText;
  unsigned ArgCount = 0;

  // settings
  std::string InName, OutName, TempName;
  std::string BatchCommand;
  std::string NoDescPhrase = kDefaultPhrase;
  int DescColumn = kDefaultColumn;
  std::string InTarget;    // the file the new list replaces (InName, links followed)
  uint32_t TempSeed = 0;   // generator state behind TempName

  // files
  TextFile InFile, OutFile, TempFile, StdOut;

  // outcome
  int ExitLevel = 0;
  bool ReadOnlyFound = false;
  std::string ErrorDrive = "0";
  std::string OutDrive, TempDrive;  // mount points, found once per file

  // run flags
  bool TempOpened = false;
  bool UserAbort = false;
  bool OutWritten = false;
  bool TempWritten = false;
  bool FilesBusy = false;
};

extern RunState State;

// Writers of the message channel; a failed write is a run-time error.
void WriteStd(std::string_view text);
void WriteStdLn(std::string_view text = {});

// An ordinary end with an exit code.
[[noreturn]] void Halt(int code);
// A run-time error: the end with an error number, reported with the place in
// the program it was detected at (the caller of RunError).
[[noreturn]] __attribute__((noinline)) void RunError(int number);
// Ends the run as a run-time error when `code` is not 0; acts on a recorded
// break signal first.
__attribute__((noinline)) void CheckIo(int code);

}  // namespace filsift
