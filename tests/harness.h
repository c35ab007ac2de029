// Whole-program test harness: runs the built filsift as a real child process
// in a fresh directory per case and compares what it wrote and left behind.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "program_text.h"

namespace filsift::test {

// The expected texts and the helpers that build them (Lines, Cat, Row,
// Start, Totals, ...).
using namespace program_text;

// One entry of the case directory before the run. Paths are relative to the
// case directory; "{DIR}" in contents and link targets becomes its path.
struct Fixture {
  enum class Kind { File, Dir, Symlink, HardLink, Fifo };
  std::string path;
  std::string bytes;  // File: content; Symlink: target; HardLink: existing path
  mode_t mode = 0644;
  Kind kind = Kind::File;
};
Fixture File(std::string path, std::string bytes, mode_t mode = 0644);
Fixture Dir(std::string path, mode_t mode = 0755);
Fixture Symlink(std::string path, std::string target);
Fixture HardLink(std::string path, std::string existing);
Fixture Fifo(std::string path);

// What one path must look like after the run.
struct After {
  enum class Kind { Bytes, Unchanged, Absent, Present, Symlink };
  std::string path;
  std::string bytes;  // Bytes: content ("{DIR}" expanded); Symlink: target
  mode_t mode = 0;    // Bytes: permission bits to check when not 0
  Kind kind = Kind::Bytes;
};
After Is(std::string path, std::string bytes, mode_t mode = 0);
After Unchanged(std::string path);
After Gone(std::string path);
After Present(std::string path);
After LinkTo(std::string path, std::string target);

// How to start the program.
struct Launch {
  std::vector<std::string> args;                        // "{DIR}", "{BASE}" expanded
  std::vector<std::pair<std::string, std::string>> env;  // besides PATH; values expanded
  long fsizeLimit = -1;     // RLIMIT_FSIZE in bytes for the child, -1 for none
  long openFilesLimit = -1; // RLIMIT_NOFILE for the child, -1 for none
  int signal = 0;           // sent to the program ...
  int signalAfterMs = -1;   // ... after this delay, or
  long signalAfterUs = -1;  // ... after this many microseconds from the start, or
  std::string signalWhen;   // ... once this file (relative) exists
  int timeoutMs = 30000;    // hard bound: kill the process group and fail
  std::string cwd;          // working directory relative to the case dir
  bool closeStdin = false;  // start with no standard input at all, not /dev/null
  std::string stdoutFile;   // stdout to this file (relative) instead of the capture
  bool stdoutBrokenPipe = false;  // stdout to a pipe whose reader is gone
  std::vector<int> ignoredSignals;  // ignored when the program starts (nohup and the like)
};

struct Result {
  std::string out;  // stdout bytes
  std::string err;  // stderr bytes
  int exitCode = -1;
  int termSignal = 0;
  bool timedOut = false;
  bool signalSent = false;
  double signalSeconds = 0;  // when the signal was sent, from the start
  double seconds = 0;
};

// A fresh directory that is removed with everything in it afterwards.
class CaseDir {
 public:
  explicit CaseDir(const std::string& base = "");
  ~CaseDir();
  CaseDir(const CaseDir&) = delete;
  CaseDir& operator=(const CaseDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Replaces "{DIR}" and "{BASE}" (the last component of dir) in text.
std::string Expand(const std::string& text, const std::string& dir);

// Creates the fixtures in dir (in order, so links may follow their targets).
void MakeFixtures(const std::string& dir, const std::vector<Fixture>& files);

// Every path below root/rel, relative to root, into `into` (links not
// followed).
void Walk(const std::string& root, const std::string& rel, std::vector<std::string>& into);

// Runs FILSIFT_BINARY (FILSIFT_PRELOAD_BINARY when run.env has LD_PRELOAD)
// with stdin from /dev/null, in a new session (no controlling terminal), with
// the case directory (or run.cwd) as working dir.
Result RunFilsift(const std::string& dir, const Launch& run);

// FILSIFT_BINARY as a shell command starts it: after the emulator's words
// in another processor's build, each word quoted.
std::string ProgramCommand();

// Describes how a run ended, for failure messages.
std::string Describe(const Result& r);

// Compares stdout with the expected lines. Every line must end in CR LF.
// Placeholders: {DIR}, {BASE}, {TEMP} (TF + six digits + ".{$}"), {ADDR}
// (XXXX:XXXX upper-case hex), {MOUNT} (mount point of the case dir's file
// system). A line that starts with "re:" is a regular expression in which
// the same placeholders stand for their escaped values.
void ExpectStdout(const std::string& out, const Lines& expected, const std::string& dir);

// Checks every After, that no TF*.{$} is left anywhere below dir unless
// tempsLeft says how many, and that nothing else appeared in the directory.
void ExpectFiles(const std::string& dir, const std::vector<Fixture>& before,
                 const std::vector<After>& after, int tempsLeft = 0);

// Helpers on the file system.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
bool Exists(const std::string& path);
std::vector<std::string> TempFiles(const std::string& dir);  // relative, recursive
std::string MountPointOf(const std::string& path);


// --- Whole-program case tables ----------------------------------------------
// The lists and the case runner that the whole-program tests share (their
// messages are in program_text.h).

// --- list contents shared by several cases ---------------------------------

inline const std::string kAlpha = Row("ALPHA.ZIP", "Sorts file lists by date");
inline const std::string kAlphaMore = std::string(31, ' ') + "| and by size";
inline const std::string kBeta = Row("BETA.ZIP", kPhrase);
inline const std::string kGamma = Row("GAMMA.ARJ", "Description is unknown at this time (beta)");
inline const std::string kDelta = Pad("DELTA.ZIP", 13) + "    1024  01-02-93";  // ends before column 34
inline const std::string kOld = Row("OLD.ZIP", kPhrase);

// The worked example: five lines in PCBoard layout, the last without line end.
inline const std::string kWorked = Crlf({kAlpha, kAlphaMore, kBeta, kGamma}) + kDelta;

// Three entries: ALPHA and GAMMA described, BETA not.
inline const std::string kThree = Crlf({kAlpha, kBeta, kGamma});

// Names full of shell characters, one entry each (WildCat layout).
inline const std::string kShell1 = "A;B$(x)&|*'\"";  // 12 characters; the first line, so a head line
inline const std::string kShell2 = "$(touch PW)";
inline const std::string kShell3 = "`touch PW2`";
inline const std::string kShell4 = " ;touch PW3";    // head line too: it follows a blank line
inline const std::string kShellList =
    Crlf({Row(kShell1, "Shell characters"), "", Row(kShell2, "Command substitution"), "",
          Row(kShell3, "Backquotes"), "", kBeta, "", Pad("VERYLONGNAME.ZIP", 33) + "Long name", "",
          Row("TAB.ZIP\t", "Tab in the name"), "", Row(kShell4, "Leading space")});
inline const std::string kShellKept =
    Crlf({Row(kShell1, "Shell characters"), "", Row(kShell2, "Command substitution"), "",
          Row(kShell3, "Backquotes"), "", Pad("VERYLONGNAME.ZIP", 33) + "Long name", "",
          Row("TAB.ZIP\t", "Tab in the name"), "", Row(kShell4, "Leading space")});
inline const Lines kShellNames = {kShell1, kShell2, kShell3, "VERYLONGNAME", "TAB.ZIP\t", kShell4};

std::string InterpreterLog(const Lines& names, const std::string& batch);

std::string ShLog(const Lines& names, const std::string& batch);

// An interpreter that records its arguments, one per line.
inline const std::string kRecorder =
    "#!/bin/sh\n{ printf '%s %s\\n' \"$MARK\" \"$#\"; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; } >> '{DIR}/log'\n";
// A batch script for COMSPEC=/bin/sh that records $0, $# and $1.
inline const std::string kShRecorder = "printf '%s %s [%s]\\n' \"$0\" \"$#\" \"$1\" >> '{DIR}/log'\n";

// Sixty thousand described entries (about 3.7 MB, more than two of the
// blocks of 1 MiB an output file writes, one behind the other) behind one
// without description.
std::string ManyDescribed();

// One entry without description of 40,000 lines (about 2.4 MB), far beyond
// any file buffer.
std::string HugeFirstEntry();

std::string OldOutput();

// Where the system lets the new list and the list change places in one
// step (Linux), the list before the run stays under the temporary name
// until the text that reached it late is in the new list, and a run killed
// meanwhile leaves it for the next run; elsewhere (the portable build) it
// goes with the rename.
#ifdef FILSIFT_PORTABLE
inline constexpr bool kListsChangePlaces = false;
#else
inline constexpr bool kListsChangePlaces = true;
#endif

// One whole-program case: the files before, the command line, the expected
// standard output, exit code and files after.
struct Case {
  std::string name;
  std::vector<Fixture> files;
  Launch run;
  Lines out;
  int exit = 0;
  std::vector<After> after;
  int tempsLeft = 0;
  std::string base;   // where to make the case directory, when not the default
  std::string needs;  // a path the case depends on; skipped without it
  std::string notEmulated;  // why it cannot pass under an emulator, where it is skipped
};

// What qemu-user does otherwise than the system it stands for, for
// Case::notEmulated. Its vfork() is a fork, so the program never learns
// that the interpreter could not start: the child's end reads as a failed
// batch run.
inline const std::string kVforkIsAFork = "under qemu-user vfork() is a fork: a failed start reads as a failed batch";
// A signal ignored when qemu-user starts is not ignored in a program that
// the emulated program starts.
inline const std::string kIgnoredNotPassedOn = "qemu-user does not pass on a signal ignored at its start";

// True where the case is to be skipped because the program runs under an
// emulator that cannot do what the case needs.
bool NotUnderThisEmulator(const Case& c);

// Prints the case's name, so that a failing case names itself.
std::ostream& operator<<(std::ostream& os, const Case& c);

// Makes the fixtures, runs the program and checks everything the case says.
Result RunCase(const Case& c, CaseDir& dir);

// The table-driven whole-program test: each file instantiates it with a
// table of its subject, named by CaseName.
class ProgramTest : public ::testing::TestWithParam<Case> {};
std::string CaseName(const ::testing::TestParamInfo<Case>& info);

}  // namespace filsift::test
