// The exit handler: after an abnormal end it reports the state of every list
// file; at every end it gives back what start-up changed.
#include "run/shutdown.h"

#include <string>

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

void ReportFileClose(TextFile& file, const std::string& name) {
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
    return;
  }
  int64_t size = FileSizeOf(name);
  if (size == 0) {
    WriteStd("; file size = 0 : ");
    WriteStdLn(DeleteNamedFile(name) == kDosOk ? "deleted." : "error in deleting.");
  } else if (size < 0) {
    WriteStdLn("; cannot determine file size.");
  } else if (name == State.TempName) {
    // The temporary file only ever holds copies of entries that still stand
    // in the unchanged input list: left behind, it would only fill the disk.
    WriteStdLn(DeleteNamedFile(name) == kDosOk ? "; deleted, the input list is unchanged."
                                          : "; error in deleting, the input list is unchanged.");
  } else if (name == State.OutName && !State.OutWritten) {
    WriteStdLn("; no records written.");
  } else if (name == State.InName) {
    WriteStdLn(".");
  }
  // Otherwise the line stays open for the re-open check.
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
    ReportFileClose(State.OutFile, State.OutName);
    if (!State.OutMoved) ReopenCheck(State.OutName, State.OutWritten);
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

}  // namespace

void ShutdownHandler() {
  CursorRestore();
  bool report = Ending.HasErrorAddress || (Ending.HaltCode == 255 && !State.UserAbort) ||
                State.FilesBusy;
  if (report) {
    WriteHeader();
    WriteFileReport();
    Ending.HasErrorAddress = false;
  } else if (State.TempOpened && !State.TempName.empty()) {
    // An end without the report that leaves the temporary file in place of
    // its own (a failed re-creation for the notice line, a temporary file
    // that failed its final probe): it goes as well, without a word.
    (void)CloseFile(State.TempFile);
    if (FileSizeOf(State.TempName) >= 0) (void)DeleteNamedFile(State.TempName);
  }
  RestoreBreakState();
  int code = CloseFile(State.StdOut);
  if (code != 0 && code != kRteNotOpen) RunError(code);
}

}  // namespace filsift
