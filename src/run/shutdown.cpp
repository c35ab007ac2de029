// The exit handler: after an abnormal end it reports the state of every list
// file; at every end it gives back what start-up changed.
#include "run/shutdown.h"

#include <string>

#include "check/run_record.h"
#include "check/take_back.h"
#include "console/console.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "util/text.h"

namespace filsift {
namespace {

constexpr const char* kIndent = "              ";

std::string AddressText() {
  return HexWord(Ending.ErrorAddress.segment) + ":" + HexWord(Ending.ErrorAddress.offset);
}

void WriteHeader() {
  const int code = Ending.HaltCode;
  if (code == kRteDiskWrite || code == kRteNotOpenForOutput) {
    WriteStdLn();
    WriteStdLn("FATAL ERROR:  run time error " + IntToText(code) + "; drive " + State.ErrorDrive +
               (code == kRteDiskWrite ? " disk write error (disk full)."
                                      : " file not open for output."));
    WriteStdLn(std::string(kIndent) + "program address = " + AddressText() + ".");
  } else if (Ending.HasErrorAddress) {
    WriteStdLn();
    WriteStdLn("FATAL ERROR:  unidentified run time error.  If you cannot resolve the problem,");
    WriteStdLn(std::string(kIndent) +
               "please record all the information that follows and contact the");
    WriteStdLn(std::string(kIndent) + "author for help.  Error code = " + IntToText(code) +
               "  Program address = " + AddressText() + ".");
  } else if (code == 255) {
    WriteStdLn();
    WriteStdLn("CTRL-BREAK:   DOS Exit Code " + IntToText(code) +
               "; User abort (unable to make controlled exit).");
  }
}

// The output file this run created holds nothing: held, so that a look by
// its name is not needed.
bool CreatedAndEmpty() {
  uint64_t size = 1;
  return HeldFileSize(State.OutHold, size) == 0 && size == 0;
}

// Closes the file and reports it on the line begun. True when the line is
// left open for the re-open check.
bool ReportFileClose(TextFile& file, const std::string& name) {
  int result = CloseFile(file);
  switch (result) {
    case 0:
      WriteStd(std::string(kIndent) + "closed without error");
      break;
    case 2:
      WriteStd(std::string(kIndent) + "file not found");
      break;
    case 3:
      WriteStd(std::string(kIndent) + "path not found");
      break;
    case kRteNotOpen:
      WriteStd(std::string(kIndent) + "never opened or already closed");
      break;
    default:
      WriteStd(std::string(kIndent) + "error in closing (DOS error " + IntToText(result) + ")");
      break;
  }
  if (name == State.OutName && State.OutMoved) {
    // Another file, or none, stands under the name now: it is neither
    // measured nor deleted.
    WriteStdLn("; moved or deleted during the run.");
    return false;
  }
  if (name == State.OutName) {
    // The list still holds every entry: the output takes back what this
    // run added.
    switch (TakeBackOutput()) {
      case TakeBack::kNone:
        break;
      case TakeBack::kDone:
        WriteStdLn(State.OutCreated ? "; made by this run: deleted again."
                                    : "; the entries of this run were taken off again.");
        return false;
      case TakeBack::kOthersWrote:
        WriteStdLn("; another program wrote to it during the run: check for last record written.");
        return false;
      case TakeBack::kMoved:
        WriteStdLn("; moved or deleted during the run.");
        return false;
      case TakeBack::kFailed:
        WriteStdLn("; the entries of this run could not be taken off: check for last record written.");
        return false;
    }
  }
  int64_t size = FileSizeOf(name);
  if (size == 0) {
    WriteStd("; file size = 0 : ");
    const int deleted = name == State.TempName ? DeleteTemporaryFile() : DeleteNamedFile(name);
    WriteStdLn(deleted == kDosOk ? "deleted." : "error in deleting.");
  } else if (size < 0 && name == State.TempName) {
    // The run's own file, made exclusively: it goes all the same.
    WriteStdLn(DeleteTemporaryFile() == kDosOk ? "; cannot determine file size; deleted, the input list is unchanged."
                                             : "; cannot determine file size.");
  } else if (size < 0 && name == State.OutName && State.OutCreated && CreatedAndEmpty()) {
    WriteStdLn(DeleteOwnFile(name) == kDosOk ? "; cannot determine file size; made by this run: deleted again."
                                             : "; cannot determine file size.");
  } else if (size < 0) {
    WriteStdLn("; cannot determine file size.");
  } else if (name == State.TempName) {
    // The temporary file only ever holds copies of entries that still stand
    // in the unchanged input list: left behind, it would only fill the disk.
    WriteStdLn(DeleteTemporaryFile() == kDosOk ? "; deleted, the input list is unchanged."
                                          : "; error in deleting, the input list is unchanged.");
  } else if (name == State.OutName && !State.OutWritten) {
    WriteStdLn("; no records written.");
  } else if (name == State.InName) {
    WriteStdLn(".");
  } else {
    return true;  // the line stays open for the re-open check
  }
  return false;
}

// Entries were being written to this file when the run ended: its last
// entry may be incomplete.
void ReopenCheck(const std::string& name, bool written) {
  if (ProbeOpen(name) == kDosOk && written) WriteStdLn("; check for last record written.");
}

void WriteFileReport() {
  WriteStdLn();
  WriteStdLn("Attempting to close all open files and shut down . . .");
  if (!State.InName.empty()) {
    WriteStdLn("Input file:   " + State.InName);
    ReportFileClose(State.InFile, State.InName);
  } else {
    WriteStdLn("Input file:   never opened.");
  }
  if (!State.OutName.empty()) {
    WriteStdLn("Output file:  " + State.OutName);
    if (ReportFileClose(State.OutFile, State.OutName)) ReopenCheck(State.OutName, State.OutWritten);
  } else {
    WriteStdLn("Output file:  never opened or already deleted for 0 size.");
  }
  if (!State.TempOpened) {
    WriteStdLn("TempOut file: never opened.");
  } else if (!State.TempName.empty()) {
    WriteStdLn("TempOut file: " + State.TempName);
    ReportFileClose(State.TempFile, State.TempName);
  } else {
    WriteStdLn("TempOut file: already renamed input file.");
  }
  WriteStdLn("Shutdown completed.");
}

// The run's record goes once nothing is left for a next run to finish: the
// list was replaced, or the output stands as it was and the temporary file
// is gone. Otherwise it stays, and the next run on the list finishes the
// work from it.
void SettleRunRecord() {
  // The list before the run still under the temporary name: where no text
  // reached it that the new list lacks, it goes now; otherwise it stays,
  // with the record, for the next run to carry that text over.
  if (!State.OldListAt.empty() && !State.OldListLeft) {
    FileStamp now;
    const bool nothingLate = HeldFileStamp(State.InHold, now) == 0 && now.size <= State.InSeen &&
                             (now.changed == State.InStamp.changed || State.InRescued);
    if (nothingLate && DeleteOwnFile(State.OldListAt) == kDosOk) State.OldListAt.clear();
  }
  if (!State.RecordMade || State.OldListLeft || !State.OldListAt.empty()) return;
  bool settled = ListReplaced();
  if (!settled) {
    const bool tempGone = !State.TempOpened || State.TempDeleted;
    settled = tempGone && TakeBackOutput() != TakeBack::kFailed;
  }
  if (settled) (void)DropRunRecord();
}

}  // namespace

void ShutdownHandler() {
  CursorRestore();
  bool report = Ending.HasErrorAddress || (Ending.HaltCode == 255 && !State.UserAbort) ||
                State.FilesBusy;
  if (report) {
    WriteHeader();
    WriteFileReport();
    Ending.HasErrorAddress = false;
  } else {
    // An end without the report before the list was replaced (a failed
    // re-creation for the notice line, a temporary file that failed its
    // final probe): the output takes back this run's entries, and the
    // temporary file goes, without a word.
    if (!ListReplaced()) {
      (void)CloseFile(State.OutFile);
      if (TakeBackOutput() == TakeBack::kNone && State.OutCreated && CreatedAndEmpty())
        (void)DeleteOwnFile(State.OutName);
    }
    if (State.TempOpened && !State.TempName.empty()) {
      (void)CloseFile(State.TempFile);
      // Created by the run alone (exclusively): it goes, whatever a look at
      // it by name would say.
      (void)DeleteTemporaryFile();
    }
  }
  SettleRunRecord();
  RestoreBreakState();
  int code = CloseFile(State.StdOut);
  if (code != 0 && code != kRteNotOpen) RunError(code);
}

}  // namespace filsift
