// The check pass: splits the input list between the output file and the
// temporary file, then puts the temporary file in place of the input list.
#include "check/check_pass.h"

#include <string>

#include "batch/batch.h"
#include "check/entries.h"
#include "check/file_checks.h"
#include "check/temp_name.h"
#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/pass_context.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "platform/process.h"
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

// The file system a failing write would have filled, found once per file.
void SetErrorDrive(const std::string& name, std::string& mountPoint) {
  if (mountPoint.empty()) mountPoint = MountPointOf(name);
  if (State.ErrorDrive != mountPoint) State.ErrorDrive = mountPoint;
}

void StopOnFirstLine(PassContext& ctx) {
  bool atEnd = false;
  CheckIo(ReadListLine(State.InFile, ctx.CurrentLine));
  CheckIo(EndOfText(State.InFile, atEnd));
  bool notice = IsNotice(ctx.CurrentLine);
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

void OpenOutput() {
  bool usable = VerifyFile(State.OutName, "output", State.ExitLevel, State.ReadOnlyFound);
  if ((usable || State.ExitLevel == kDosOk) && !State.ReadOnlyFound) {
    CheckIo(AppendFile(State.OutFile));
  } else if (State.ExitLevel == kDosFileNotFound) {
    State.ExitLevel = kDosOk;
    RewriteChecked(State.OutFile, State.OutName, "output");
    WriteStdLn("Output file " + Quoted(State.OutName) + " created.");
  } else {
    RejectReadOnly("output", State.OutName);
  }
}

// The temporary file is always a new file of the program's own: a name that
// exists already is never emptied or followed; the next name is tried.
void CreateTemporary() {
  std::string dir = DirOf(State.InTarget);
  for (int tries = 1;; ++tries) {
    int code = CreateNewFile(State.TempFile);
    if (code == kDosOk) break;
    if (code != kDosFileExists || tries == kTempNameTries)
      CreateFailed(code, State.TempName, "temporary");
    State.TempSeed = AdvanceTempSeed(State.TempSeed);
    State.TempName = TempNameFor(dir, State.TempSeed);
    State.TempFile.name = State.TempName;
  }
  State.TempOpened = true;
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

void EntryLoop(PassContext& ctx) {
  while (ctx.KeepGoing) {
    ++ctx.EntryCount;
    if (ClassifyLine(ctx, MissingDescTest)) {
      ++ctx.NoDescCount;
      SetErrorDrive(State.OutName, State.OutDrive);
      // An output file whose last line was left without its line end (by
      // hand, or by a run that was killed) would glue the entry to it.
      CheckIo(CompleteLastLine(State.OutFile));
      CopyEntry(ctx, State.OutFile, State.InFile);
      State.OutWritten = true;
    } else {
      ++ctx.DescCount;
      SetErrorDrive(State.TempName, State.TempDrive);
      if (ctx.BatchOn) RunBatch(ctx);
      // Whatever the batch did, the entry is never dropped.
      CopyEntry(ctx, State.TempFile, State.InFile);
      State.TempWritten = true;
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
    WriteStdLn("Please note that some file names were added to the output and will be");
    WriteStdLn("duplicated if FILSIFT is run again on the same input and output files.");
  }
  CheckIo(DeleteFile(State.TempName));
  Halt(255);
}

void WriteNotice() {
  State.ExitLevel = 252;
  WriteStdLn(kNoEntriesNotice);
  int code = RewriteOwnFile(State.TempFile);
  if (code != kDosOk) CreateFailed(code, State.TempName, "temporary");
  State.FilesBusy = true;
  CheckIo(WriteFile(State.TempFile, std::string(kNoEntriesNotice) + "\r\n"));
  CheckIo(CloseFile(State.TempFile));
  State.FilesBusy = false;
}

// The temporary file takes the input list's place in one step; until then
// the input list stands whole.
void ReplaceInput() {
  int code = 0;
  bool usable = VerifyFile(State.TempName, "temporary", code, State.ReadOnlyFound);
  if ((usable || code == kDosOk) && !FileIsEmpty(State.TempName)) {
    // The entries that left the list must outlast a power failure: a new
    // output file's directory entry reaches the disk before the list is
    // replaced.
    if (!State.OutName.empty()) CheckIo(SyncDirectoryOf(ResolveLinkTarget(State.OutName)));
    CheckIo(ReplaceFile(State.TempName, State.InTarget));
    State.TempName.clear();
    CheckIo(SyncDirectoryOf(State.InTarget));
    return;
  }
  if (FileIsEmpty(State.TempName)) CheckIo(DeleteFile(State.TempName));
  State.ExitLevel = 254;
  WriteStdLn("MAJOR MALFUNCTION!!  There's no temporary file for the names with descriptions.");
}

}  // namespace

void RunCheckPass() {
  PassContext ctx;
  StopOnFirstLine(ctx);
  OpenOutput();
  CreateTemporary();

  ctx.EntryCount = ctx.NoDescCount = ctx.DescCount = 0;
  ctx.KeepGoing = true;
  ctx.BatchFailed = false;
  ctx.PhraseLen = static_cast<unsigned>(State.NoDescPhrase.size());
  SetUpBatch(ctx);

  CheckIo(FlushFile(State.StdOut));
  BlankLineRule();
  EntryLoop(ctx);

  CheckIo(CloseFile(State.InFile));
  // Closing writes out what the buffers still hold: a full disk then is the
  // drive of the file being closed.
  SetErrorDrive(State.OutName, State.OutDrive);
  CheckIo(CloseFile(State.OutFile));
  SetErrorDrive(State.TempName, State.TempDrive);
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
  if (FileIsEmpty(State.OutName)) {
    State.ExitLevel = 251;
    CheckIo(DeleteFile(State.OutName));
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
