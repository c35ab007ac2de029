/*
 * Runs the built program as a child process on a POSIX system, under the conditions a case sets,
 * and checks its output, its end and the files it leaves. A test skips itself where the case
 * cannot run, then makes a CaseDir and calls RunCase, which goes through MakeFixtures, RunFilsift,
 * ExpectStdout and ExpectFiles in that order. RunFilsift forks, gives the child a clean session,
 * descriptors, signals and limits, and meanwhile watches its pipes, the clock and its exit. The
 * directory's real path is shared by all steps, as Expand and LinePattern put it in place of the
 * placeholders. The CaseDir removes its tree when it is destroyed, so checks have to run while it
 * lives.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#ifndef FILSIFT_BINARY
#error "FILSIFT_BINARY must name the built program"
#endif
// The same program linked against the shared C library, for the runs that
// preload a library into it (a statically linked program takes none).
#ifndef FILSIFT_PRELOAD_BINARY
#define FILSIFT_PRELOAD_BINARY FILSIFT_BINARY
#endif

namespace filsift::test {

namespace {

// Goes on behind the inserted text, so a replacement that contains `from` does not start an
// endless loop. `from` must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string Basename(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shows control characters, so that a missing CR or a stray byte is visible.
std::string Visible(const std::string& text) {
  std::string shown;
  // Read as unsigned, so that bytes from 0x80 up are not negative and don't fall under the test
  // for c < 32.
  for (unsigned char c : text) {
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else if (c == '\t') shown += "\\t";
    else if (c < 32 || c == 127) {
      char buf[8];
      // Byte 26 becomes "\x1A": four characters and the null, well within the buffer.
      snprintf(buf, sizeof buf, "\\x%02X", c);
      shown += buf;
    } else shown += static_cast<char>(c);
  }
  return shown;
}

std::string RegexEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // strchr also finds the terminating null of its string, so a null byte has to be ruled out
    // first.
    if (c != '\0' && strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// Turns an expected line into a regular expression.
std::string LinePattern(const std::string& line, const std::string& dir, const std::string& mount) {
  static const std::map<std::string, std::string> fixed = {
      {"{TEMP}", "TF[0-9]{6}\\.\\{\\$\\}"},
      {"{ADDR}", "[0-9A-F]{4}:[0-9A-F]{4}"},
  };
  std::map<std::string, std::string> values = fixed;
  values["{DIR}"] = RegexEscape(dir);
  values["{BASE}"] = RegexEscape(Basename(dir));
  values["{MOUNT}"] = RegexEscape(mount);

  bool raw = line.rfind("re:", 0) == 0;
  std::string text = raw ? line.substr(3) : line;
  std::string pattern;
  size_t i = 0;
  // One pass from left to right: an inserted value is not scanned again, so a directory name that
  // looks like a placeholder stays as it is. For the directory /tmp/x1, "{BASE}.ZIP" becomes
  // "x1\.ZIP".
  while (i < text.size()) {
    bool matched = false;
    if (text[i] == '{') {
      for (const auto& [name, value] : values) {
        if (text.compare(i, name.size(), name) == 0) {
          pattern += value;
          i += name.size();
          matched = true;
          break;
        }
      }
    }
    if (matched) continue;
    // A brace that starts no known placeholder lands here. In a "re:" line it stays bare, so
    // "[0-9]{6}" keeps its meaning; in a plain line it is escaped.
    pattern += raw ? std::string(1, text[i]) : RegexEscape(std::string(1, text[i]));
    ++i;
  }
  return pattern;
}

// The emulator that runs the program in another processor's build (and its
// own arguments), from FILSIFT_EMULATOR: none in a native build.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
#ifdef FILSIFT_EMULATOR
  std::string all = FILSIFT_EMULATOR;
  // The words are separated by bars and may contain spaces; empty ones are dropped, so "a||b|"
  // gives "a" and "b". At the last word `from` becomes size + 1, which ends the loop.
  for (size_t from = 0; from <= all.size();) {
    size_t bar = all.find('|', from);
    if (bar == std::string::npos) bar = all.size();
    if (bar > from) words.push_back(all.substr(from, bar - from));
    from = bar + 1;
  }
#endif
  return words;
}

// Adds the flag to those already set. Drain depends on it: on a blocking descriptor its read would
// wait for the program.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A pipe whose ends the program does not inherit (pipe2 is no POSIX.1-2008
// call).
bool CloseOnExecPipe(int (&fds)[2]) {
  if (pipe(fds) != 0) return false;
  // dup2 does not copy this flag, so the child's descriptors 1 and 2 stay open across execve
  // although the pipe ends themselves do not.
  for (int fd : fds) (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  return true;
}

// Until one of the two has something to read, `us` microseconds at most
// (pselect waits in finer steps than poll's milliseconds).
void WaitReadable(int a, int b, long us) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(a, &readable);
  FD_SET(b, &readable);
  // The nanoseconds must stay below one second, so `us` must be under 1000000; RunFilsift passes
  // 10000 at most.
  timespec wait{0, us * 1000};
  (void)pselect(std::max(a, b) + 1, &readable, nullptr, nullptr, &wait, nullptr);
}

// Reads what is available; returns false at end of file.
bool Drain(int fd, std::string& into) {
  // Loops until the pipe is empty for now (true), or has reached its end or failed (false). After
  // false, RunFilsift stops reading that pipe.
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}


void RemoveTree(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a symbolic link to a directory is unlinked below and its
  // target is left alone.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A case may have taken the permissions away, and without them the entries could be neither
    // listed nor removed.
    chmod(path.c_str(), 0755);
    if (DIR* d = opendir(path.c_str())) {
      // The names are gathered first: removing entries during readdir could upset the listing, and
      // closing before the recursion keeps deep trees from holding many descriptors.
      std::vector<std::string> names;
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
      for (const auto& n : names) RemoveTree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

std::string ProgramCommand() {
  std::vector<std::string> words = EmulatorWords();
  words.push_back(FILSIFT_BINARY);
  std::string command;
  for (const std::string& w : words) {
    command += command.empty() ? "'" : " '";
    // Quotes each word for a POSIX shell. A single quote cannot stand inside single quotes, so the
    // word is closed, an escaped quote added and the word opened again: it's becomes 'it'\''s'.
    for (char c : w) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  return command;
}

// Adds paths relative to `root`, a directory before its contents, otherwise in the order readdir
// gives. Links to directories are listed but not entered, and a directory that can't be opened
// adds nothing below itself.
void Walk(const std::string& root, const std::string& rel, std::vector<std::string>& into) {
  std::string full = rel.empty() ? root : root + "/" + rel;
  DIR* d = opendir(full.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string sub = rel.empty() ? name : rel + "/" + name;
    into.push_back(sub);
    struct stat st{};
    if (lstat((root + "/" + sub).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Walk(root, sub, into);
  }
  closedir(d);
}

Fixture File(std::string path, std::string bytes, mode_t mode) {
  return {std::move(path), std::move(bytes), mode, Fixture::Kind::File};
}
Fixture Dir(std::string path, mode_t mode) { return {std::move(path), "", mode, Fixture::Kind::Dir}; }
// For a link, `bytes` holds the target, and MakeFixtures expands placeholders in it.
Fixture Symlink(std::string path, std::string target) {
  return {std::move(path), std::move(target), 0, Fixture::Kind::Symlink};
}
// Here `bytes` is the path of another file within the case directory, which must already exist
// when the table reaches this entry.
Fixture HardLink(std::string path, std::string existing) {
  return {std::move(path), std::move(existing), 0, Fixture::Kind::HardLink};
}
Fixture Fifo(std::string path) { return {std::move(path), "", 0644, Fixture::Kind::Fifo}; }

// With a mode of 0, ExpectFiles does not check the permissions.
After Is(std::string path, std::string bytes, mode_t mode) {
  return {std::move(path), std::move(bytes), mode, After::Kind::Bytes};
}
After Unchanged(std::string path) { return {std::move(path), "", 0, After::Kind::Unchanged}; }
After Gone(std::string path) { return {std::move(path), "", 0, After::Kind::Absent}; }
After Present(std::string path) { return {std::move(path), "", 0, After::Kind::Present}; }
After LinkTo(std::string path, std::string target) {
  return {std::move(path), std::move(target), 0, After::Kind::Symlink};
}

CaseDir::CaseDir(const std::string& base) {
  std::string root = base;
  if (root.empty()) {
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string templ = root + "/filsift-case-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own null.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp in " << root << ": " << strerror(errno);
    return;
  }
  // The program sees the directory by its real path (no links in it).
  char* real = realpath(buf.data(), nullptr);
  path_ = real != nullptr ? real : buf.data();
  free(real);
}

CaseDir::~CaseDir() {
  // An empty path_ means that mkdtemp failed and nothing is there to remove.
  if (!path_.empty()) RemoveTree(path_);
}

// Only what is known before the run is replaced; {TEMP}, {ADDR} and {MOUNT} are left for
// LinePattern and so show up unexpanded in failure messages.
std::string Expand(const std::string& text, const std::string& dir) {
  std::string out = text;
  ReplaceAll(out, "{DIR}", dir);
  ReplaceAll(out, "{BASE}", Basename(dir));
  return out;
}

// A file that can't be opened gives an empty string, the same as an empty file; ExpectFiles
// therefore tests for existence first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
  size_t done = 0;
  // write may take fewer bytes than offered, so the rest is offered again.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0) << path << ": " << strerror(errno);
    done += static_cast<size_t>(n);
  }
  close(fd);
  // Unlike the mode given to open, chmod is not cut down by the umask, so the file gets exactly
  // the bits of the table.
  chmod(path.c_str(), mode);
}

// Uses lstat, so a symbolic link whose target is missing still counts as existing.
bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

void MakeFixtures(const std::string& dir, const std::vector<Fixture>& files) {
  for (const auto& f : files) {
    // For "a/b/c.txt" the loop below makes "a" and then "a/b"; a failure because one exists
    // already is ignored.
    std::string full = dir + "/" + f.path;
    // Parent directories that the table does not list itself.
    for (size_t at = f.path.find('/'); at != std::string::npos; at = f.path.find('/', at + 1))
      mkdir((dir + "/" + f.path.substr(0, at)).c_str(), 0755);
    switch (f.kind) {
      case Fixture::Kind::File:
        WriteFile(full, Expand(f.bytes, dir), f.mode);
        break;
      case Fixture::Kind::Dir:
        mkdir(full.c_str(), 0755);
        // Applied even if mkdir found the directory there already. One without write permission
        // can thus be listed after the files in it, which could not be made once the permission is
        // gone.
        chmod(full.c_str(), f.mode);
        break;
      case Fixture::Kind::Symlink:
        ASSERT_EQ(symlink(Expand(f.bytes, dir).c_str(), full.c_str()), 0) << full;
        break;
      case Fixture::Kind::HardLink:
        ASSERT_EQ(link((dir + "/" + f.bytes).c_str(), full.c_str()), 0) << full;
        break;
      case Fixture::Kind::Fifo:
        ASSERT_EQ(mkfifo(full.c_str(), f.mode), 0) << full;
        break;
    }
  }
}

Result RunFilsift(const std::string& dir, const Launch& run) {
  Result r;
  bool preloads = false;
  for (const auto& e : run.env) preloads = preloads || e.first == "LD_PRELOAD";
  std::vector<std::string> argv_s = EmulatorWords();
  std::vector<std::string> env_s;
  const char* path = getenv("PATH");
  // The environment is built from nothing: PATH alone comes from the test runner, so its locale or
  // other settings cannot change a result.
  env_s.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  for (const auto& [k, v] : run.env) {
    // Under an emulator a library to preload is the program's, not the
    // emulator's own: the emulator hands it to the program.
    if (k == "LD_PRELOAD" && !argv_s.empty()) {
      argv_s.push_back("-E");
      argv_s.push_back(k + "=" + Expand(v, dir));
      continue;
    }
    env_s.push_back(k + "=" + Expand(v, dir));
  }
  // The order matters: the emulator and its options first, then the program, then the program's
  // own arguments.
  argv_s.push_back(preloads ? FILSIFT_PRELOAD_BINARY : FILSIFT_BINARY);
  for (const auto& a : run.args) argv_s.push_back(Expand(a, dir));
  // These pointers lead into the strings of argv_s and env_s, so neither vector may change from
  // here on. Both lists end in a null pointer, as execve requires.
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string cwd = run.cwd.empty() ? dir : dir + "/" + run.cwd;
  std::string marker = run.signalWhen.empty() ? "" : dir + "/" + run.signalWhen;

  int outPipe[2], errPipe[2];
  if (!CloseOnExecPipe(outPipe) || !CloseOnExecPipe(errPipe)) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return r;
  }
  // Taken before the fork, so all times include starting the process.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return r;
  }
  if (pid == 0) {
    // Child: its own session, so there is no controlling terminal.
    setsid();
    // _exit skips the exit handlers and the stdio buffers copied from the test runner, which would
    // otherwise be written twice. Code 126 marks a failed setup, 127 a failed execve.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(outPipe[1], 1);
    // Standard output is already on the pipe; the file or the broken pipe takes its place, and
    // r.out then stays empty.
    if (!run.stdoutFile.empty()) {
      int out = open((dir + "/" + run.stdoutFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
    } else if (run.stdoutBrokenPipe) {
      int broken[2];
      if (pipe(broken) != 0) _exit(126);
      // With the only reader closed, writing raises SIGPIPE, or fails with EPIPE if the signal is
      // ignored.
      close(broken[0]);
      dup2(broken[1], 1);
    }
    dup2(errPipe[1], 2);
    // Drops the originals of the duplicated descriptors and whatever the test runner had open. It
    // has to follow the dup2 calls, which still need them.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // Not done earlier, because the next open or pipe would have been given the free descriptor 0.
    if (run.closeStdin) close(0);
    // Blocked and ignored signals outlive execve, so the test runner's settings would reach the
    // program without this reset.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
#if defined(__linux__) && defined(SYS_rt_sigaction)
    // The C library's own signals (32 and 33, below SIGRTMIN) are out of
    // signal()'s reach, and a parent may have left them ignored (GNU make
    // does, so under `make test` and a package build): the system call
    // itself resets them. An all-zero action is SIG_DFL, no flags, an empty
    // mask, in every layout the kernel uses.
    for (int s = 32; s < SIGRTMIN; ++s) {
      static const unsigned char kDefaultAction[64] = {};
      (void)syscall(SYS_rt_sigaction, s, kDefaultAction, nullptr, 8);
    }
#endif
    // After the reset, which would undo it. An ignored signal stays ignored across execve.
    for (int s : run.ignoredSignals) signal(s, SIG_IGN);
    // Makes the modes of created files predictable: a request for 0666 gives 0644.
    umask(022);
    // A negative limit means none is set. Soft and hard limit are equal, so an unprivileged
    // program cannot raise it again.
    if (run.fsizeLimit >= 0) {
      rlimit lim{static_cast<rlim_t>(run.fsizeLimit), static_cast<rlim_t>(run.fsizeLimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    // Set once the child has opened all it needs, so a small limit hits the program and not this
    // setup.
    if (run.openFilesLimit >= 0) {
      rlimit lim{static_cast<rlim_t>(run.openFilesLimit), static_cast<rlim_t>(run.openFilesLimit)};
      setrlimit(RLIMIT_NOFILE, &lim);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // As long as the parent held a write end itself, the read ends would not report end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);

  bool outOpen = true, errOpen = true, exited = false;
  int status = 0;
  // Each round waits for output or for the time to pass, empties both pipes, asks whether the
  // program has ended, and then sees to the signal and the time limit. Reading both pipes every
  // time keeps the program from blocking on a full one.
  while (!exited) {
    // A signal timed in microseconds is sent as close to its time as the
    // system allows: the wait ends when it is due.
    long waitUs = 10000;
    if (run.signal != 0 && !r.signalSent && run.signalAfterUs >= 0) {
      long elapsed = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - start).count());
      // With a signal due at 2500 and 1800 elapsed, the wait is 700 microseconds; when it is
      // overdue the wait is 0, and far ahead of it 10000.
      waitUs = std::clamp(run.signalAfterUs - elapsed, 0L, waitUs);
    }
    WaitReadable(outPipe[0], errPipe[0], waitUs);
    if (outOpen) outOpen = Drain(outPipe[0], r.out);
    if (errOpen) errOpen = Drain(errPipe[0], r.err);
    // Returns 0 while the program runs, so `status` counts only once the process id comes back.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      exited = true;
      break;
    }
    auto now = std::chrono::steady_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    auto ms = us / 1000;
    if (run.signal != 0 && !r.signalSent) {
      // Whichever comes first: the time in milliseconds, the time in microseconds, or the
      // appearance of the marker file. A negative time switches that condition off.
      bool due = (run.signalAfterMs >= 0 && ms >= run.signalAfterMs) ||
                 (run.signalAfterUs >= 0 && us >= run.signalAfterUs) ||
                 (!marker.empty() && Exists(marker));
      if (due) {
        // Goes to the program alone, not to its process group, and once only, because signalSent
        // closes this branch.
        kill(pid, run.signal);
        r.signalSent = true;
        r.signalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
    if (ms > run.timeoutMs) {
      r.timedOut = true;
      // setsid made the child the leader of a group numbered like itself, so -pid also reaches
      // what it started. The second kill covers a child that has not got as far as setsid.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
    }
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What the program wrote is in the pipes now; a grandchild may still hold
  // them open, so take what is there and stop.
  if (outOpen) Drain(outPipe[0], r.out);
  if (errOpen) Drain(errPipe[0], r.err);
  close(outPipe[0]);
  close(errPipe[0]);
  kill(-pid, SIGKILL);  // leftovers of the batch runs, if any
  // At most one of the two holds; the other field keeps its default from Result.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.termSignal = WTERMSIG(status);
  if (r.timedOut) ADD_FAILURE() << "program did not end within " << run.timeoutMs << " ms";
  return r;
}

std::string Describe(const Result& r) {
  std::ostringstream s;
  s << "exit code " << r.exitCode;
  if (r.termSignal != 0) s << ", killed by signal " << r.termSignal << " (" << strsignal(r.termSignal) << ")";
  if (r.timedOut) s << ", timed out";
  s << ", " << r.seconds << " s";
  if (!r.err.empty()) s << "\nstderr: " << Visible(r.err);
  return s.str();
}

void ExpectStdout(const std::string& out, const Lines& expected, const std::string& dir) {
  Lines actual;
  bool unterminated = false;
  size_t pos = 0;
  // Splits at CR LF only, so a lone line feed stays inside its line: "A\nB\r\n" is the single line
  // "A\nB", which the test below rejects.
  while (pos < out.size()) {
    size_t end = out.find("\r\n", pos);
    if (end == std::string::npos) {
      actual.push_back(out.substr(pos));
      unterminated = true;
      break;
    }
    actual.push_back(out.substr(pos, end - pos));
    pos = end + 2;
  }
  std::string mount = MountPointOf(dir);
  // The longer of the two lists, so that missing and surplus lines are marked as well.
  size_t n = std::max(actual.size(), expected.size());
  std::ostringstream diff;
  bool ok = !unterminated;
  for (size_t i = 0; i < n; ++i) {
    bool same = false;
    if (i < actual.size() && i < expected.size()) {
      std::regex re(LinePattern(expected[i], dir, mount));
      // The additional test is for "re:" lines, whose patterns could match a stray CR or LF, for
      // instance through a negated class.
      same = std::regex_match(actual[i], re) &&
             actual[i].find_first_of("\r\n") == std::string::npos;
    }
    if (!same) ok = false;
    diff << (same ? "    " : " !! ") << (i + 1) << "\n";
    if (i < expected.size()) diff << "      want: " << Visible(Expand(expected[i], dir)) << "\n";
    if (i < actual.size()) diff << "      got:  " << Visible(actual[i]) << "\n";
  }
  if (unterminated) diff << "the last line has no CR LF\n";
  if (!ok) ADD_FAILURE() << "stdout differs (lines marked !!):\n" << diff.str();
}

std::vector<std::string> TempFiles(const std::string& dir) {
  static const std::regex name("TF[0-9]{6}\\.\\{\\$\\}");
  std::vector<std::string> all, temps;
  Walk(dir, "", all);
  for (const auto& p : all)
    if (std::regex_match(Basename(p), name)) temps.push_back(p);
  return temps;
}

// Works in three steps: the After entries, then the fixtures they don't name, then a walk through
// the tree for anything else. A directory the program makes itself needs an After entry of its
// own, because only the parents of fixtures are let through.
void ExpectFiles(const std::string& dir, const std::vector<Fixture>& before,
                 const std::vector<After>& after, int tempsLeft) {
  // `allowed` holds the paths the final walk accepts, `mentioned` those an After entry has dealt
  // with.
  std::set<std::string> allowed, mentioned;
  for (const auto& a : after) {
    mentioned.insert(a.path);
    std::string full = dir + "/" + a.path;
    struct stat st{};
    bool there = lstat(full.c_str(), &st) == 0;
    switch (a.kind) {
      case After::Kind::Absent:
        EXPECT_FALSE(there) << a.path << " should be gone";
        break;
      case After::Kind::Present:
        EXPECT_TRUE(there) << a.path << " should exist";
        allowed.insert(a.path);
        break;
      case After::Kind::Symlink: {
        allowed.insert(a.path);
        EXPECT_TRUE(there && S_ISLNK(st.st_mode)) << a.path << " should still be a symbolic link";
        char buf[4096];
        ssize_t n = readlink(full.c_str(), buf, sizeof buf);
        // readlink adds no null, so its count gives the length; on failure an empty string is
        // compared.
        EXPECT_EQ(n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n)), Expand(a.bytes, dir))
            << a.path;
        break;
      }
      case After::Kind::Bytes:
      case After::Kind::Unchanged: {
        allowed.insert(a.path);
        std::string want = a.bytes;
        if (a.kind == After::Kind::Unchanged) {
          for (const auto& f : before)
            if (f.path == a.path) want = f.bytes;
        }
        want = Expand(want, dir);
        if (!there) {
          ADD_FAILURE() << a.path << " is missing";
          break;
        }
        EXPECT_TRUE(S_ISREG(st.st_mode)) << a.path << " should be a plain file";
        std::string got = ReadFile(full);
        if (got != want)
          ADD_FAILURE() << a.path << " differs\n  want: " << Visible(want) << "\n  got:  " << Visible(got);
        if (a.mode != 0) {
          // The mask strips the file type: 0100644 becomes 0644.
          EXPECT_EQ(st.st_mode & 07777, a.mode) << a.path << " mode";
        }
        break;
      }
    }
  }
  // Fixtures the case does not mention must be as they were.
  for (const auto& f : before) {
    allowed.insert(f.path);
    for (size_t at = f.path.find('/'); at != std::string::npos; at = f.path.find('/', at + 1))
      allowed.insert(f.path.substr(0, at));
    if (mentioned.count(f.path) != 0) continue;
    std::string full = dir + "/" + f.path;
    struct stat st{};
    if (lstat(full.c_str(), &st) != 0) {
      ADD_FAILURE() << f.path << " has disappeared";
      continue;
    }
    switch (f.kind) {
      case Fixture::Kind::File:
      // For a hard link, the lstat above has shown that the path still exists, and no more is
      // asked here; contents and mode are compared under the plain file fixture.
      case Fixture::Kind::HardLink:
        if (f.kind == Fixture::Kind::File && ReadFile(full) != Expand(f.bytes, dir))
          ADD_FAILURE() << f.path << " has changed:\n  now: " << Visible(ReadFile(full));
        if (f.kind == Fixture::Kind::File) {
          EXPECT_EQ(st.st_mode & 07777, f.mode) << f.path << " mode";
        }
        break;
      case Fixture::Kind::Dir: EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.path; break;
      case Fixture::Kind::Symlink: EXPECT_TRUE(S_ISLNK(st.st_mode)) << f.path; break;
      case Fixture::Kind::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f.path; break;
    }
  }
  std::vector<std::string> temps = TempFiles(dir);
  // The count must be exact: a case that expects a temporary file to stay also fails when there is
  // none.
  EXPECT_EQ(static_cast<int>(temps.size()), tempsLeft) << "temporary files left behind";
  std::vector<std::string> all;
  Walk(dir, "", all);
  for (const auto& p : all) {
    if (allowed.count(p) != 0) continue;
    // Already counted above, so not reported a second time.
    if (std::find(temps.begin(), temps.end(), p) != temps.end()) continue;
    ADD_FAILURE() << "unexpected file left in the case directory: " << p;
  }
}

// Takes the deepest mount point that contains the path; where the mount table gives nothing, it
// compares device numbers instead.
std::string MountPointOf(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string target = real != nullptr ? real : path;
  free(real);
  std::ifstream info("/proc/self/mountinfo");
  std::string line, best;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, mount;
    fields >> id >> parent >> devno >> root >> mount;
    // Octal escapes such as \040 for a space.
    std::string decoded;
    for (size_t i = 0; i < mount.size(); ++i) {
      if (mount[i] == '\\' && i + 3 < mount.size()) {
        // In "/mnt/my\040disk" the digits 040 are octal for 32, a space. Adding 3, with the loop's
        // own step, passes over all four characters.
        decoded += static_cast<char>(std::stoi(mount.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else decoded += mount[i];
    }
    // The next character must be a slash, so that /mnt/a covers /mnt/a/x but not /mnt/ab.
    bool under = decoded == "/" || target == decoded ||
                 (target.rfind(decoded, 0) == 0 && target.size() > decoded.size() &&
                  target[decoded.size()] == '/');
    // The longest match wins, since "/" contains every path.
    if (under && decoded.size() >= best.size()) best = decoded;
  }
  if (!best.empty()) return best;
  // Without mountinfo: climb while the device stays the same.
  struct stat st{};
  std::string cur = target;
  if (stat(cur.c_str(), &st) != 0) return "/";
  while (cur != "/") {
    std::string parent = cur.substr(0, cur.find_last_of('/'));
    if (parent.empty()) parent = "/";
    struct stat sp{};
    // A parent on another device means that `cur` is where this file system is mounted.
    if (stat(parent.c_str(), &sp) != 0 || sp.st_dev != st.st_dev) break;
    cur = parent;
  }
  return cur;
}

// --- Whole-program case tables ----------------------------------------------

std::string InterpreterLog(const Lines& names, const std::string& batch) {
  std::string log;
  // For the batch B and the name A.ZIP this adds the three lines "inherited 2", "<B>" and
  // "<A.ZIP>", ending in a bare line feed, unlike the program's own output.
  for (const auto& n : names) log += "inherited 2\n<" + batch + ">\n<" + n + ">\n";
  return log;
}

std::string ShLog(const Lines& names, const std::string& batch) {
  std::string log;
  for (const auto& n : names) log += batch + " 1 [" + n + "]\n";
  return log;
}

std::string ManyDescribed() {
  Lines lines{kBeta};
  for (int i = 0; i < 60000; ++i) {
    // Adding 100000 and dropping the first digit pads to five digits: 42 gives 100042 and then
    // "00042". The last number is 59999.
    std::string n = std::to_string(100000 + i).substr(1);
    lines.push_back(Row("FILE" + n + ".ZIP", "A described file, number " + n));
  }
  return Crlf(lines);
}

std::string HugeFirstEntry() {
  Lines lines{kBeta};
  // 31 spaces and 27 characters of text make 58; with CR LF, 40000 such lines come to 2400000
  // bytes before the next entry begins.
  for (int i = 0; i < 40000; ++i) lines.push_back(std::string(31, ' ') + "| line of a very long entry");
  lines.push_back(kAlpha);
  return Crlf(lines);
}

std::string OldOutput() {
  Lines lines;
  // Each line is 73 characters and CR LF, and 40 times 75 gives the 3000 bytes.
  for (int i = 0; i < 40; ++i) lines.push_back(Pad(Row("OLD.ZIP", kPhrase), 73));
  return Crlf(lines);  // 3000 bytes
}

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// The caller owns the directory and gets the Result back, so a test can look further at both
// before the tree is removed.
Result RunCase(const Case& c, CaseDir& dir) {
  MakeFixtures(dir.path(), c.files);
  Result r = RunFilsift(dir.path(), c.run);
  EXPECT_EQ(r.exitCode, c.exit) << Describe(r);
  // Holds for cases that send a signal as well: the program has to end by itself with the expected
  // code and not be killed by it.
  EXPECT_EQ(r.termSignal, 0) << Describe(r);
  if (c.run.signal != 0) {
    // Catches a program that ended before its signal was due, where the case would otherwise pass
    // without testing anything.
    EXPECT_TRUE(r.signalSent) << "the signal was never sent";
  }
  EXPECT_EQ(r.err, "") << "nothing is meant for standard error";
  ExpectStdout(r.out, c.out, dir.path());
  ExpectFiles(dir.path(), c.files, c.after, c.tempsLeft);
  return r;
}

// The text in notEmulated is both the switch and the reason shown for the skip.
bool NotUnderThisEmulator(const Case& c) { return !c.notEmulated.empty() && !EmulatorWords().empty(); }

TEST_P(ProgramTest, Runs) {
  const Case& c = GetParam();
  if (NotUnderThisEmulator(c)) GTEST_SKIP() << c.notEmulated;
  // The base must be a mount point itself and writable. MountPointOf works on the real path, so a
  // base that leads through a symbolic link is skipped.
  if (!c.base.empty() && (MountPointOf(c.base) != c.base || access(c.base.c_str(), W_OK) != 0))
    GTEST_SKIP() << c.base << " is not a file system of its own here";
  if (!c.needs.empty() && !Exists(c.needs)) GTEST_SKIP() << "no " << c.needs << " here";
  CaseDir dir(c.base);
  RunCase(c, dir);
}

// Test programs that link the harness but hold no case tables.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ProgramTest);

// gtest accepts only letters, digits and underscores here and wants each name once per table,
// which binds the `name` of every case.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace filsift::test
