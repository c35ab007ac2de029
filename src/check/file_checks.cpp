// Probing and creating the list files, with one message line per failure.
#include <string>

#include "check/file_checks.h"

#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "util/text.h"

namespace filsift {
namespace {

// Only a first letter from a to z is changed, so "input" gives "Input"; an empty kind comes back
// as it is.
std::string Capitalised(const std::string& kind) {
  std::string k = kind;
  if (!k.empty() && k[0] >= 'a' && k[0] <= 'z') k[0] = static_cast<char>(k[0] - 'a' + 'A');
  return k;
}

void UnknownError(const std::string& kind, const std::string& name, int code) {
  WriteStdLn("Unknown error with " + kind + " file " + Quoted(name) + " (DOSError = " +
             IntToText(code) + ").");
}

}  // namespace

// True needs both a zero code and a visible file. A hidden file that opens gives false with code
// still 0, so a caller has to look at the result and the code together. Read-only is reported
// through the flag alone, without a message.
bool VerifyFile(const std::string& name, const std::string& kind, int& code, bool& readOnly) {
  bool hidden = false;
  readOnly = false;
  code = ProbeOpen(name);
  if (code == kDosOk) {
    unsigned attributes = 0;
    code = FileAttributesOf(name, attributes);
    if (code == kDosOk) {
      // The hidden and read-only bits are still read after this refusal, so a hidden directory
      // gets two lines: hidden, then access denied.
      if (attributes & (kAttrSystem | kAttrVolumeLabel | kAttrDirectory)) code = kDosAccessDenied;
      if (attributes & kAttrHidden) hidden = true;
      if (attributes & kAttrReadOnly) readOnly = true;
    }
  }
  if (code == kDosOk && !hidden) return true;

  if (hidden) WriteStdLn(Capitalised(kind) + " file " + Quoted(name) + " is hidden.");
  switch (code) {
    case kDosOk:
      break;
    case kDosFileNotFound:
      WriteStdLn(Capitalised(kind) + " file " + Quoted(name) + " not found.");
      break;
    case kDosPathNotFound:
      WriteStdLn("Invalid path for " + kind + " file " + Quoted(name) + ".");
      break;
    case kDosAccessDenied:
      WriteStdLn("Access denied for " + kind + " file " + Quoted(name) + ".");
      break;
    default:
      UnknownError(kind, name, code);
      break;
  }
  return false;
}

void CreateFailed(int code, const std::string& name, const std::string& kind) {
  if (code == kDosFileNotFound)
    WriteStdLn(Capitalised(kind) + " file " + Quoted(name) + " has an invalid file name.");
  else
    UnknownError(kind, name, code);
  Halt(code);
}

void RewriteChecked(TextFile& f, const std::string& name, const std::string& kind) {
  int code = RewriteFile(f);
  if (code != kDosOk) CreateFailed(code, name, kind);
}

void RejectReadOnly(const std::string& kind, const std::string& name) {
  // Without the flag nothing is printed, and the run ends with the ExitLevel set earlier, for
  // instance 2 from a probe that already gave its message.
  if (State.ReadOnlyFound) {
    State.ExitLevel = kDosAccessDenied;
    WriteStdLn("Access denied; " + kind + " file " + Quoted(name) + " is ReadOnly.");
  }
  Halt(State.ExitLevel);
}

void SetErrorDrive(const std::string& name, std::string& mountPoint) {
  // A mount point already filled in is kept even if the name differs; only an empty one is looked
  // up.
  if (mountPoint.empty()) mountPoint = MountPointOf(name);
  State.ErrorDrive = mountPoint;
}

bool OutputStands() {
  bool named = false;
  CheckIo(HeldFileNamed(State.OutHold, State.OutName, named));
  return named;
}

}  // namespace filsift
