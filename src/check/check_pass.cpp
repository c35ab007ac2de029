// The check pass: splits the input list between the output file and the
// temporary file, then puts the temporary file in place of the input list.
#include "check/check_pass.h"

#include <string>

#include "batch/batch.h"
#include "check/earlier_run.h"
#include "check/entries.h"
#include "check/file_checks.h"
#include "check/replacement.h"
#include "check/run_record.h"
#include "check/take_back.h"
#include "check/temp_name.h"
#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/pass_context.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "util/clock.h"
#include "util/text.h"

namespace filsift {
namespace {

// Names tried for the temporary file before its creation counts as failed.
constexpr int kTempNameTries = 100;

// Sets the run off by a blank line from whatever the screen showed last,
// without doubling one that is already there.
void BlankLineRule() {
  if (ReadScreenText(1, 20, ScreenWhereY() - 1) != std::string(20, ' ')) WriteStdLn();
}

bool IsNotice(const ListLine& line) {
  return line.Whole() && line.text == kNoEntriesNotice;
}

// Bytes at the list's end kept from its opening: a list that grew during
// the pass still holds them where they stood, unless it was rewritten.
constexpr size_t kEndKept = 512;

// What the list is when the run takes it, for the looks at its end.
void NoteListAtOpen() {
  CheckIo(HeldFileStamp(State.InHold, State.InStampAtOpen));
  const uint64_t size = State.InStampAtOpen.size;
  const size_t n = size < kEndKept ? static_cast<size_t>(size) : kEndKept;
  State.InEndAtOpen.assign(n, '\0');
  size_t got = 0;
  CheckIo(ReadHeldAt(State.InHold, size - n, State.InEndAtOpen.data(), n, got));
  State.InEndAtOpen.resize(got);
}

// Where the pass ended: the list may have grown (text added at its end,
// read on with the rest), but anything else means another program
// rewrote, cut or edited it while it was read, and the pass's copy is not
// the list: the last look then ends the run with the list as it stands.
// (A change of the same length in place shows only in the time of its
// last write.)
void NoteListAtEnd() {
  FileStamp& now = State.InStamp;
  CheckIo(HeldFileStamp(State.InHold, now));
  const FileStamp& then = State.InStampAtOpen;
  bool changed = now.size < then.size || (now.size == then.size && now.changed != then.changed);
  if (!changed && now.size > then.size) {
    const std::string& kept = State.InEndAtOpen;
    std::string end(kept.size(), '\0');
    size_t got = 0;
    CheckIo(ReadHeldAt(State.InHold, then.size - kept.size(), end.data(), end.size(), got));
    changed = got != kept.size() || end != kept;
  }
  if (changed) State.InChangedInPlace = true;
}

// Cooperating software that appends to the list takes its lock, and waits
// for it while the run holds it. Another program that holds it longer than
// the run waits is writing the list (or sifting it): the run ends at once,
// with nothing created and the list untouched. A file system that keeps no
// locks gives none; the run then goes on, guarded by its growth checks.
void LockInput() {
  CheckIo(HoldFile(State.InFile, State.InHold));
  for (int tries = 1; tries <= kLockTries; ++tries) {
    int code = LockHeldFile(State.InHold);
    if (code == kDosSharingViolation) {
      if (tries < kLockTries) DelayMs(kLockPauseMs);
      continue;
    }
    // The lock holder may have been another run that replaced the list: the
    // file opened then is the old list, and the list is opened again.
    bool named = true;
    if (code == kDosOk) CheckIo(HeldFileNamed(State.InHold, State.InTarget, named));
    if (named) {
      State.InLocked = code == kDosOk;
      NoteListAtOpen();
      return;
    }
    CheckIo(ReleaseHeldFile(State.InHold));
    CheckIo(CloseFile(State.InFile));
    CheckIo(ResetFile(State.InFile));
    CheckIo(HoldFile(State.InFile, State.InHold));
  }
  CheckIo(CloseFile(State.InFile));
  State.FilesBusy = false;
  WriteStdLn("Input file " + Quoted(State.InName) + " is locked by another program.");
  Halt(kDosSharingViolation);
}

// A list with a second name (a hard link) is replaced under the name it
// was given only: the other names keep the old list, the moved entries
// in it. The run says so before it begins.
void WarnOfOtherNames() {
  if (State.InStampAtOpen.links <= 1) return;
  WriteStdLn("Input file " + Quoted(State.InName) + " has other names (hard links): they keep the old list.");
}

// The first line: a list that is empty, or that is the notice alone, stops
// the run. A notice with lines after it is no entry (BBS software appended
// new uploads below it): it is dropped, and the lines after it are sifted as
// if they were the whole list.
void StopOnFirstLine(PassContext& ctx) {
  bool atEnd = false;
  bool notice = false;
  do {
    CheckIo(ReadListLine(State.InFile, ctx.CurrentLine));
    CheckIo(EndOfText(State.InFile, atEnd));
    notice = IsNotice(ctx.CurrentLine);
  } while (notice && !atEnd);
  if (!notice && !(ctx.CurrentLine.Blank() && atEnd)) return;
  CheckIo(CloseFile(State.InFile));
  State.FilesBusy = false;
  if (notice)
    WriteStdLn("Input file " + Quoted(State.InName) + " has no file names.");
  else
    WriteStdLn("Input file " + Quoted(State.InName) + " is empty.");
  WriteStdLn("FILSIFT has nothing to do!");
  Halt(notice ? 252 : 249);
}

// The output file is opened, or created, but not changed yet: the end mark
// an existing one may have is cut once the run's record says so.
void OpenOutput() {
  bool usable = VerifyFile(State.OutName, "output", State.ExitLevel, State.ReadOnlyFound);
  if ((usable || State.ExitLevel == kDosOk) && !State.ReadOnlyFound) {
    CheckIo(OpenToAppend(State.OutFile));
  } else if (State.ExitLevel == kDosFileNotFound) {
    State.ExitLevel = kDosOk;
    RewriteChecked(State.OutFile, State.OutName, "output");
    State.OutCreated = true;
    WriteStdLn("Output file " + Quoted(State.OutName) + " created.");
  } else {
    RejectReadOnly("output", State.OutName);
  }
  CheckIo(HoldFile(State.OutFile, State.OutHold));
  // Cooperating writers wait while the run holds the output's lock, so that
  // an end before the list is replaced can take this run's entries off
  // again without cutting theirs. One held elsewhere is not waited for: the
  // output's length then tells whether another program wrote.
  (void)LockHeldFile(State.OutHold);
}

// The temporary file's name is one that names nothing yet, so that the
// record names no other program's file. (Another program may still take
// it before the file is made: the next name is then tried and recorded.)
// The names looked at count among those tried.
int ChooseTemporaryName() {
  std::string dir = DirOf(State.InTarget);
  FileId id;
  int tries = 1;
  while (NamedFileId(State.TempName, id) == kDosOk) {
    if (tries == kTempNameTries) CreateFailed(kDosFileExists, State.TempName, "temporary");
    ++tries;
    State.TempSeed = AdvanceTempSeed(State.TempSeed);
    State.TempName = TempNameFor(dir, State.TempSeed);
    RebindFile(State.TempFile, State.TempName);
  }
  return tries;
}

// The temporary file is always a new file of the program's own: a name that
// exists already is never emptied or followed; the next name is tried, and
// the record says so before the file is made.
void CreateTemporary(int tries) {
  std::string dir = DirOf(State.InTarget);
  for (;; ++tries) {
    int code = CreateNewFile(State.TempFile);
    if (code == kDosOk) break;
    if (code != kDosFileExists || tries >= kTempNameTries)
      CreateFailed(code, State.TempName, "temporary");
    State.TempSeed = AdvanceTempSeed(State.TempSeed);
    State.TempName = TempNameFor(dir, State.TempSeed);
    RebindFile(State.TempFile, State.TempName);
    MakeRunRecord();
  }
  State.TempOpened = true;
  // The new list is locked as the list is, from its creation to the end of
  // the run: software that opens the list by its name after the rename
  // waits until the text written to the old list meanwhile is in the new
  // one. Nothing else has the new file, so the lock is had at once where
  // the file system keeps locks.
  CheckIo(HoldFile(State.TempFile, State.TempHold));
  (void)LockHeldFile(State.TempHold);
}

void SetUpBatch(PassContext& ctx) {
  ctx.BatchOn = !State.BatchCommand.empty();
  if (!ctx.BatchOn) return;
  // The interpreter gets the batch file and the entry's name as arguments of
  // their own, so BatchCommand stays the batch file's path.
  ctx.InterpreterPath = GetEnvironment("COMSPEC");
  if (ctx.InterpreterPath.empty()) {
    WriteStdLn("Aborting - cannot get command interpreter from \"COMSPEC\" environment variable.");
    Halt(241);
  }
}

void PollForStop(PassContext& ctx) {
  if (ctx.EntryCount % 100 != 0 || !KeyWaiting()) return;
  int key = ReadKeyCode();
  FlushKeyboard();
  if (key == kKeyCtrlC) {
    State.UserAbort = true;
    ctx.KeepGoing = false;
  }
}

// The entries' file changes: what the last one still holds of the input's
// buffer goes into it first, while a failing write still names its drive.
void SwitchDrive(const TextFile*& drive, const TextFile& to, const std::string& name,
                 std::string& mountPoint) {
  if (drive == &to) return;
  CheckIo(TakeRuns(State.InFile));
  SetErrorDrive(name, mountPoint);
  drive = &to;
}

// The batch may move the upload its entry names, and a run that ends on a
// failed write leaves the list naming it still: before the batch runs,
// every entry copied so far is written and its result is had. The output
// file's go first, where the entries' file changes, while a failing write
// still names its drive; then the temporary file's. A write per entry is
// little beside starting the interpreter; without a batch the blocks stay
// with the writer thread.
void SettleBeforeBatch(const TextFile*& drive) {
  if (drive == &State.OutFile) CheckIo(FlushFile(State.OutFile));
  SwitchDrive(drive, State.TempFile, State.TempName, State.TempDrive);
  CheckIo(FlushFile(State.TempFile));
}

// How often the pass, at the list's end, flushes its files and looks at
// the list again before it takes the end for the end.
constexpr int kEndLooks = 4;

// The file the entries go to now: the drive a failing write names changes
// only where it does, not with every entry.
const TextFile* entriesDrive = nullptr;

// At the list's end, before the pass takes it for the end: the text of
// both files goes to the disk (what their closing would do, and the
// longest part of the run's end), and the list is looked at again. Text
// that reached it meanwhile is sifted with the rest, rather than ending
// the run at the last look before the rename. A few times at most, so
// that a list that keeps growing still ends.
bool ReadOnAtEnd(PassContext& ctx) {
  if (ctx.EndLooks == kEndLooks) return false;
  ++ctx.EndLooks;
  CheckIo(TakeRuns(State.InFile));
  SetErrorDrive(State.OutName, State.OutDrive);
  CheckIo(SyncFile(State.OutFile));
  // What else must reach the disk before the replacement goes with the
  // first flush, so that little is left between the last look and the
  // rename: the new output file's directory entry, and the list's owner
  // and mode on the new list.
  if (!State.OutDirSynced) {
    CheckIo(SyncDirectoryOf(ResolveLinkTarget(State.OutName)));
    State.OutDirSynced = true;
  }
  SetErrorDrive(State.TempName, State.TempDrive);
  if (!State.TempOwnerTaken) {
    if (!State.TempOwnerTaken) CheckIo(TakeOwnerAndMode(State.TempFile, State.InTarget));
    State.TempOwnerTaken = true;
  }
  CheckIo(SyncFile(State.TempFile));
  if (entriesDrive == &State.OutFile) SetErrorDrive(State.OutName, State.OutDrive);
  bool atEnd = false;
  CheckIo(EndOfText(State.InFile, atEnd));
  return !atEnd;
}

void EntryLoop(PassContext& ctx) {
  const TextFile*& drive = entriesDrive;
  while (ctx.KeepGoing) {
    ++ctx.EntryCount;
    if (ClassifyLine(ctx, MissingDescTest)) {
      ++ctx.NoDescCount;
      SwitchDrive(drive, State.OutFile, State.OutName, State.OutDrive);
      // An output file whose last line was left without its line end (by
      // hand, or by a run that was killed) would glue the entry to it.
      CheckIo(CompleteLastLine(State.OutFile));
      CopyEntry(ctx, State.OutFile, State.InFile);
      State.OutWritten = true;
    } else {
      ++ctx.DescCount;
      if (ctx.BatchOn) {
        SettleBeforeBatch(drive);
        RunBatch(ctx);
      } else {
        SwitchDrive(drive, State.TempFile, State.TempName, State.TempDrive);
      }
      // Whatever the batch did, the entry is never dropped.
      CopyEntry(ctx, State.TempFile, State.InFile);
    }
    PollForStop(ctx);
  }
}

void WriteTotal(const char* label, uint64_t count) {
  WriteStdLn(std::string(label) + PadLeft(IntToText(static_cast<int64_t>(count)), 5, ' '));
}

[[noreturn]] void StopForUser(const PassContext& ctx) {
  if (ctx.NoDescCount == 0 || State.OutName.empty()) WriteStdLn();
  WriteStdLn("Program ended by user before completion.  Deleting temporary file.");
  WriteStdLn("The input file will remain the same as before FILSIFT was started.");
  if (ctx.NoDescCount > 0) {
    WriteStdLn();
    if (TakeBackOutput() == TakeBack::kDone) {
      WriteStdLn("The file names added to the output were taken off again.");
    } else {
      WriteStdLn("Please note that some file names were added to the output and will be");
      WriteStdLn("duplicated if FILSIFT is run again on the same input and output files.");
    }
  }
  CheckIo(DeleteTemporaryFile());
  Halt(255);
}

void WriteNotice() {
  State.ExitLevel = 252;
  WriteStdLn(kNoEntriesNotice);
  int code = RewriteOwnFile(State.TempFile);
  if (code != kDosOk) CreateFailed(code, State.TempName, "temporary");
  State.FilesBusy = true;
  CheckIo(WriteText(State.TempFile, std::string(kNoEntriesNotice) + "\r\n"));
  CheckIo(CloseFile(State.TempFile));
  State.FilesBusy = false;
}

}  // namespace

void RunCheckPass() {
  PassContext ctx;
  LockInput();
  WarnOfOtherNames();
  FinishEarlierRun();
  StopOnFirstLine(ctx);
  OpenOutput();
  // The record is on the disk before the first change to a file: a run
  // killed from here on is finished by the next one.
  const int tries = ChooseTemporaryName();
  MakeRunRecord();
  CreateTemporary(tries);
  CheckIo(CutEndMark(State.OutFile));

  ctx.EntryCount = ctx.NoDescCount = ctx.DescCount = 0;
  ctx.KeepGoing = true;
  ctx.BatchFailed = false;
  ctx.PhraseLen = static_cast<unsigned>(State.NoDescPhrase.size());
  ctx.ReadOnAtEnd = ReadOnAtEnd;
  SetUpBatch(ctx);

  CheckIo(FlushFile(State.StdOut));
  BlankLineRule();
  EntryLoop(ctx);

  // Where the text ended, for the tail after the end mark and the last look
  // at the list's length.
  TextEndOf(State.InFile, State.InTextEnd, State.InMarked);
  NoteListAtEnd();
  State.InGrewInsideLine = GrewInsideLine(State.InFile);
  State.InLineEndDue = LineEndDueOf(State.InFile);
  CheckIo(CloseFile(State.InFile));
  // Closing writes out what the buffers still hold: a full disk then is the
  // drive of the file being closed. Both files' last blocks start on their
  // way to the disk first, so that the temporary file's go while the output
  // file is flushed; the output file's go first, in the order of closing.
  SetErrorDrive(State.OutName, State.OutDrive);
  CheckIo(StartFlushFile(State.OutFile));
  SetErrorDrive(State.TempName, State.TempDrive);
  CheckIo(StartFlushFile(State.TempFile));
  SetErrorDrive(State.OutName, State.OutDrive);
  CheckIo(CloseFile(State.OutFile));
  SetErrorDrive(State.TempName, State.TempDrive);
  // The new list takes the list's owner and mode now, so that its closing
  // flush commits them with its text.
  if (!State.TempOwnerTaken) CheckIo(TakeOwnerAndMode(State.TempFile, State.InTarget));
  CheckIo(CloseFile(State.TempFile));
  State.FilesBusy = false;

  BlankLineRule();
  WriteStdLn("Input file:   " + State.InName);
  WriteStdLn("Output file:  " + State.OutName);
  WriteTotal("Total input file names processed:      ", ctx.EntryCount);
  WriteTotal("Total without descriptions to output:  ", ctx.NoDescCount);
  WriteTotal("Total descriptions retained in input:  ", ctx.DescCount);
  WriteStdLn();

  if (ctx.NoDescCount == 0) {
    State.ExitLevel = 250;
    WriteStdLn("All input file names had descriptions (none were written to the output file).");
  }
  // An empty file that took the output's name meanwhile is not ours to delete.
  if (FileIsEmpty(State.OutName) && OutputStands()) {
    State.ExitLevel = 251;
    CheckIo(DeleteNamedFile(State.OutName));
    WriteStdLn("Output file " + Quoted(State.OutName) + " size = 0 : deleted.");
    State.OutName.clear();
  }
  if (State.UserAbort) StopForUser(ctx);
  if (FileIsEmpty(State.TempName)) WriteNotice();
  if (ctx.BatchFailed) State.ExitLevel = 253;
  ReplaceInput();
  if (State.ExitLevel < 254) WriteStdLn("FILSIFT is done!");
  Halt(State.ExitLevel);
}

}  // namespace filsift
