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

// Where text that reached the old list after the last look cannot go to
// the new list: a file of its own beside the list, never one that exists.
// The run then does not end as a plain success.
void KeepInRescue(uint64_t from, const std::string& what) {
  TextFile& rescue = State.TempFile;
  std::string name;
  int code = kDosFileExists;
  for (int n = 0; n < 10 && code == kDosFileExists; ++n) {
    name = FileBesideList(State.InTarget, n == 0 ? ".{L}" : ".{L" + IntToText(n) + "}");
    RebindFile(rescue, name);
    code = CreateNewFile(rescue);
  }
  if (code != kDosOk) CreateFailed(code, name, "rescue");
  SetErrorDrive(name, State.TempDrive);
  uint64_t end = 0;
  CheckIo(CopyHeldTail(State.InHold, from, rescue, end));
  CheckIo(CloseFile(rescue));
  CheckIo(SyncDirectoryOf(name));
  WriteStdLn(what + " it is kept in " + Quoted(name) + ".");
  if (State.ExitLevel == 0 || State.ExitLevel == 250 || State.ExitLevel == 251) State.ExitLevel = kDosSharingViolation;
}

// Text appended to the list by a writer that opened it before the rename
// and wrote after the last look went into the file that is no longer the
// list. It is put at the end of the new list, as it stands, so that it is
// not lost; the next run sifts it. The new list gave the old one's last line
// its line end already: one written after it is not doubled. Where that
// copy fails, what it added to the new list is cut off again and the text
// goes to a rescue file. An edit saved in place into the old list after the
// last look (by an editor that opened it before the rename) cannot be
// joined to the new list: the old list, edited, goes to a rescue file.
void KeepLateAppends() {
  FileStamp now;
  CheckIo(HeldFileStamp(State.InHold, now));
  if (now.size <= State.InSeen && now.changed != State.InStamp.changed && !State.InRescued) {
    KeepInRescue(0, "Input file " + Quoted(State.InName) + " was changed during its replacement:");
    State.InRescued = true;
    return;
  }
  if (now.size <= State.InSeen) return;
  CheckIo(PassLateLineEnd(State.InHold, State.InSeen, State.InLineEndDue));
  if (now.size <= State.InSeen) return;
  uint64_t before = 0;
  CheckIo(HeldFileSize(State.TempHold, before));
  TextFile& late = State.TempFile;
  RebindFile(late, State.InTarget);
  SetErrorDrive(State.InTarget, State.TempDrive);
  uint64_t end = State.InSeen;
  int rc = AppendOwnFile(late);
  if (rc == 0) rc = CopyHeldTail(State.InHold, State.InSeen, late, end);
  if (rc == 0) rc = CloseFile(late);
  if (rc == 0) {
    // What the copy took, as it stood when it began: a later write in
    // place shows against it.
    State.InSeen = end;
    State.InStamp = now;
    return;
  }
  if (ModeOf(late) != FileMode::kClosed) (void)CloseFile(late);
  // The text is safe in the rescue file before what the copy added to the
  // new list (some of it, perhaps all) is cut off again; a cut that fails
  // leaves it twice, never nowhere.
  KeepInRescue(State.InSeen, "Text added to input file " + Quoted(State.InName) +
                                 " during its replacement could not be added to the new list:");
  (void)CutHeldFile(State.TempHold, before, {});
}

// The list before the run, left under the temporary name where the two
// changed places: it goes once its late text is in the new list. One that
// cannot be deleted is the next run's to delete, from the record, which
// stays for it.
void DeleteOldList() {
  if (State.OldListAt.empty()) return;
  if (!State.OldListLeft && DeleteOwnFile(State.OldListAt) == kDosOk) {
    State.OldListAt.clear();
    return;
  }
  State.OldListLeft = true;
  WriteStdLn("Temporary file " + Quoted(State.OldListAt) + " (the list before this run) cannot be deleted; the "
             "next run deletes it.");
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
  // grown, not changed in place (the time of its last write), still under
  // its name.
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
// An editor's save renamed over the list between the last look and the
// replacement would be replaced in its turn, and the edit lost. Where the
// new list and the list change places in one step, the file that stood at
// the list's name is looked at under the temporary name: the list that was
// read goes (the run keeps its hold on it for the late text); another file
// is put back in its place, and the run ends as for a change. 0 or a DOS
// error code of the exchange (or rename).
int PutNewListInPlace() {
  bool exchanged = false;
  const int code = ExchangeFiles(State.TempName, State.InTarget, exchanged);
  if (code != kDosOk || !exchanged) return code;
  // The new list stands: from here on the list counts as replaced, and
  // nothing is taken back, whatever fails.
  const std::string other = State.TempName;
  State.TempName.clear();
  bool wasTheList = false;
  const int looked = HeldFileNamed(State.InHold, other, wasTheList);
  if (looked == kDosOk && !wasTheList) {
    CheckIo(ExchangeFiles(other, State.InTarget, exchanged));
    State.TempName = other;
    EndUnreplaced("Input file " + Quoted(State.InName) + " was changed during the run.", kDosSharingViolation);
  }
  // The old list stays under the temporary name until the text that
  // reaches it late is in the new list: a kill before that leaves it, and
  // the record, for the next run to finish from. (A file that could not be
  // looked at is left to that run too, which deletes it only where it is
  // the list this run read.)
  State.OldListAt = other;
  if (looked != kDosOk) State.OldListLeft = true;
  return kDosOk;
}

void RenameOverInput() {
  for (int tries = 1;; ++tries) {
    LookBeforeRename();
    int code = PutNewListInPlace();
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
    // A kill after the rename leaves the text that reached the old list
    // after the last look for the next run to carry over: the record says
    // from where.
    uint64_t newLength = 0;
    CheckIo(HeldFileSize(State.TempHold, newLength));
    NoteReplacementInRecord(newLength);
    RenameOverInput();
    State.TempName.clear();
    // At once, and again after the directory flush has taken its time: the
    // old list takes text until its last writer lets go of it.
    KeepLateAppends();
    CheckIo(SyncDirectoryOf(State.InTarget));
    KeepLateAppends();
    DeleteOldList();
    // The run is complete: a record that cannot be removed now is removed
    // by the next run, which finds the list replaced.
    if (!State.OldListLeft && DropRunRecord() != kDosOk)
      WriteStdLn("Record file " + Quoted(State.RecordName) + " cannot be deleted; the next run deletes it.");
    return;
  }
  if (FileIsEmpty(State.TempName)) CheckIo(DeleteTemporaryFile());
  State.ExitLevel = 254;
  WriteStdLn("MAJOR MALFUNCTION!!  There's no temporary file for the names with descriptions.");
}

}  // namespace filsift
