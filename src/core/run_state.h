// The program-wide state of one run.
#pragma once

#include <cstdint>
#include <string>

#include "files/textfile.h"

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
  std::string RecordName;  // the run's record beside the list (check/run_record.h)

  // files
  TextFile InFile, OutFile, TempFile, StdOut, RecordFile;
  // Holds on the input list and the new list (with their locks) and on the
  // output file, kept to the end of the run: they show whether the list grew
  // and whether the output name still names the file that was written.
  FileHold InHold, TempHold, OutHold;
  uint64_t InTextEnd = 0;   // offset where the list's text ended
  bool InMarked = false;    // a Ctrl-Z stands there
  uint64_t InSeen = 0;      // bytes of the list that the new list accounts for
  bool InGrewInsideLine = false;  // text was appended to a line already read as whole
  LineEndDue InLineEndDue = LineEndDue::kNone;  // the list's last line was read without its line end
  // The list when the run took it (its length, names, last write, and its
  // last bytes then) and when the pass ended: a change other than text
  // added at its end shows against them.
  FileStamp InStampAtOpen, InStamp;
  std::string InEndAtOpen;
  bool InChangedInPlace = false;  // rewritten, cut or edited during the pass
  bool InLocked = false;  // the run holds the list's lock (the file system keeps locks)
  bool InRescued = false;  // the old list, written over after the last look, was kept aside

  // outcome
  int ExitLevel = 0;
  bool ReadOnlyFound = false;
  std::string ErrorDrive = "0";
  std::string OutDrive, TempDrive;  // mount points, found once per file

  // run flags
  bool TempOpened = false;
  bool UserAbort = false;
  bool OutWritten = false;
  bool FilesBusy = false;
  bool OutMoved = false;  // the output name no longer names the file written
  bool OutCreated = false;  // this run created the output file
  bool RecordMade = false;  // the run's record stands beside the list
  bool TempDeleted = false;  // the temporary file was deleted again
  bool OutDirSynced = false;  // the output file's directory entry is on the disk
  bool TempOwnerTaken = false;  // the new list has the list's owner and mode
  std::string OldListAt;     // where the replaced list stands until its late text is in
  bool OldListLeft = false;  // the replaced list is left there for the next run
  // What putting the output back as it was before the run came to
  // (check/take_back.h), once it was tried; -1 before.
  int OutTakeBack = -1;
};

extern RunState State;

}  // namespace filsift
