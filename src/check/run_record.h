// The run's record: a small file beside the list, made and flushed before
// the run changes the output file, and removed once the list is replaced.
// A run that was killed, or cut short by a power failure, leaves it behind,
// and the next run on the list finishes the killed run's work from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/textfile.h"

namespace filsift {

struct RunRecord {
  std::string list;         // the file the run replaces
  FileId listId;
  std::string output;
  FileId outputId;
  bool outputCreated = false;  // the run made the output file
  uint64_t outputLength = 0;   // its length before the run
  uint64_t outputKept = 0;     // what stays of it in front of the run's text
  std::string outputCut;       // the bytes the run cut from its end
  bool lineEndFirst = false;   // the run's text begins with a line end
  std::string temporary;
  std::string phrase;          // empty: the empty-area mode
  int column = 0;
  // Added right before the list is replaced: how much of the list the new
  // list accounts for, and what its last line still waits for, so that a
  // run killed after the replacement can have the text that reached the
  // old list afterwards carried into the new one by the next run.
  bool replacing = false;
  uint64_t seen = 0;
  LineEndDue lineEndDue = LineEndDue::kNone;
  uint64_t newLength = 0;  // the new list's length then
};

// The record's name for a list: beside it, the list's own name followed by
// ".{R}", so that every list has its own.
std::string RunRecordNameFor(const std::string& list);
// A file of the run's beside the list: the list's name (cut to leave room
// on a system that allows 255 bytes) followed by `suffix`.
std::string FileBesideList(const std::string& list, const std::string& suffix);

// The record as text, one "key=value" line each, bytes that are no plain
// text written as %XX; it ends with a line of its own, so that a record cut
// short in its writing is known as such.
std::string FormatRunRecord(const RunRecord& record);
enum class RecordText {
  kWhole,
  kTorn,     // the start of a record: its writing was cut short
  kForeign,  // no record this program wrote
};
RecordText ParseRunRecord(std::string_view text, RunRecord& record);

// Makes the run's record (State.RecordName) from the run state, flushed to
// stable storage with its directory entry, or writes it again after the
// temporary file's name changed. Ends the run on a failure.
void MakeRunRecord();
// Adds to the record, right before the list is replaced, how much of it
// the new list accounts for (State.InSeen, State.InLineEndDue) and the new
// list's length: appended and flushed, so that a kill while it is written
// leaves the record as it was. Ends the run on a failure.
void NoteReplacementInRecord(uint64_t newLength);
// Removes the run's record, where one was made. 0 or a DOS error code.
int DropRunRecord();

}  // namespace filsift
