#include "check/replacement.h"

#include <string>

#include "check/file_checks.h"
#include "check/run_record.h"
#include "check/take_back.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "util/clock.h"
#include "util/text.h"

namespace filsift {
namespace {

// Text after the list's end mark is no part of the list, but it is kept: the
// new list ends with the mark and every byte that followed it, as they
// stand now. A mark that ends the file adds nothing.
void AppendListTail() {
  State.InSeen = State.InTextEnd;
  if (!State.InMarked) return;
  State.InSeen = State.InTextEnd + 1;
  // Bytes added after the mark since the pass ended go with the tail, as
  // they stand now: the list's last look compares with now.
  FileStamp now;
  CheckIo(HeldFileStamp(State.InHold, now));
  if (now.size > State.InStamp.size) State.InStamp = now;
  const uint64_t size = now.size;
  if (size <= State.InSeen) return;
  SetErrorDrive(State.TempName, State.TempDrive);
  CheckIo(AppendOwnFile(State.TempFile));
  CheckIo(CopyHeldTail(State.InHold, State.InTextEnd, State.TempFile, State.InSeen));
  CheckIo(CloseFile(State.TempFile));
}

// Text appended to the list by a writer that opened it before the rename
// and wrote after the last look went into the file that is no longer the
// list. It is put at the end of the new list, as it stands, so that it is
// not lost; the next run sifts it. The new list gave the old one's last line
// its line end already: one written after it is not doubled.
void KeepLateAppends() {
  uint64_t size = 0;
  CheckIo(HeldFileSize(State.InHold, size));
  if (size <= State.InSeen) return;
  CheckIo(PassLateLineEnd(State.InHold, State.InSeen, State.InLineEndDue));
  if (size <= State.InSeen) return;
  TextFile& late = State.TempFile;
  RebindFile(late, State.InTarget);
  SetErrorDrive(State.InTarget, State.TempDrive);
  CheckIo(AppendOwnFile(late));
  CheckIo(CopyHeldTail(State.InHold, State.InSeen, late, State.InSeen));
  CheckIo(CloseFile(late));
}

// An end that leaves the list as it was, every entry still in it: one line
// says why, and the report gives the state of every file.
[[noreturn]] void EndUnreplaced(const std::string& message, int code) {
  State.FilesBusy = true;
  WriteStdLn(message);
  Halt(code);
}

// The last looks before the rename. Entries written to an output file that
// was moved away or deleted meanwhile must stay in the list; so must lines
// appended to the list since it was last read, and an edit saved to it or
// in its place (an editor's save renames a new file over it).
void LookBeforeRename() {
  if (State.OutWritten && !State.OutName.empty() && !OutputStands()) {
    State.OutMoved = true;
    EndUnreplaced("Output file " + Quoted(State.OutName) + " was moved or deleted during the run.",
                  kDosFileNotFound);
  }
  // The list must be the file that was read, as the pass left it: not
  // grown, not changed in place (its change time), still under its name.
  FileStamp now;
  CheckIo(HeldFileStamp(State.InHold, now));
  bool named = false;
  CheckIo(HeldFileNamed(State.InHold, State.InTarget, named));
  if (now.size != State.InSeen || now.changed != State.InStamp.changed || State.InGrewInsideLine ||
      State.InChangedInPlace || !named)
    EndUnreplaced("Input file " + Quoted(State.InName) + " was changed during the run.", kDosSharingViolation);
}

// Another program that has the list open (an indexer, a virus scanner) can
// keep the system from replacing it for a while: the rename is asked for
// again as the lock is, and then the run ends with the list as it stands.
void RenameOverInput() {
  for (int tries = 1;; ++tries) {
    LookBeforeRename();
    int code = RenameFile(State.TempName, State.InTarget);
    if (code != kDosSharingViolation) {
      CheckIo(code);
      return;
    }
    if (tries == kLockTries)
      EndUnreplaced("Input file " + Quoted(State.InName) + " is in use by another program.", kDosSharingViolation);
    DelayMs(kLockPauseMs);
  }
}

}  // namespace

// The temporary file takes the input list's place in one step; until then
// the input list stands whole.
void ReplaceInput() {
  int code = 0;
  bool usable = VerifyFile(State.TempName, "temporary", code, State.ReadOnlyFound);
  if ((usable || code == kDosOk) && !FileIsEmpty(State.TempName)) {
    AppendListTail();
    // The entries that left the list must outlast a power failure: a new
    // output file's directory entry reaches the disk before the list is
    // replaced.
    if (!State.OutName.empty() && !State.OutDirSynced) CheckIo(SyncDirectoryOf(ResolveLinkTarget(State.OutName)));
    CheckIo(PrepareReplacement(State.TempName, State.InTarget));
    RenameOverInput();
    State.TempName.clear();
    // At once, and again after the directory flush has taken its time: the
    // old list takes text until its last writer lets go of it.
    KeepLateAppends();
    CheckIo(SyncDirectoryOf(State.InTarget));
    KeepLateAppends();
    // The run is complete: a record that cannot be removed now is removed
    // by the next run, which finds the list replaced.
    if (DropRunRecord() != kDosOk)
      WriteStdLn("Record file " + Quoted(State.RecordName) + " cannot be deleted; the next run deletes it.");
    return;
  }
  if (FileIsEmpty(State.TempName)) CheckIo(DeleteTemporaryFile());
  State.ExitLevel = 254;
  WriteStdLn("MAJOR MALFUNCTION!!  There's no temporary file for the names with descriptions.");
}

}  // namespace filsift
