// Whole-program test harness: runs the built filsift as a real child process
// in a fresh directory per case and compares what it wrote and left behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace filsift::test {

using Lines = std::vector<std::string>;

// Joins groups of expected lines into one list.
Lines Cat(std::initializer_list<Lines> parts);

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
struct RunSpec {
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

// Runs FILSIFT_BINARY with stdin from /dev/null, in a new session (no
// controlling terminal), with the case directory (or run.cwd) as working dir.
Result RunFilsift(const std::string& dir, const RunSpec& run);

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

// Text helpers for building lists and expected messages.
std::string Crlf(const Lines& lines);  // every line followed by CR LF
std::string Pad(std::string text, size_t width);
std::string PadLeft(const std::string& text, size_t width);

}  // namespace filsift::test
