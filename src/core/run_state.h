// The program-wide state of one run.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace filsift
