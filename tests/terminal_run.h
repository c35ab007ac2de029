// Runs of the program on a real terminal (a tmux pane), for the terminal
// tests: how the program is started in the pane (the shell script around
// it), its end, the screen rows, lists, and a look at whether the program is
// held up in a write.
#pragma once

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tmux.h"

namespace filsift::term {

using tmux::Pane;
using tmux::Quote;
using tmux::ReadFile;
using tmux::TempDir;
using tmux::WaitFor;
using tmux::WriteFile;

inline const std::string kPrompt = "Press ESCAPE to quit, any other key for exit codes...";
inline const std::string kQuestion = "ERROR:  return code from batch file was abnormal.  Abort program? (Y/N)";
inline const std::string kPageLast = "trademark of Clark Development Company, Inc.";
inline const std::string kStopLine = "Program ended by user before completion.  Deleting temporary file.";

// How the program is started in the pane.
struct Start {
  std::vector<std::string> args;
  bool redirect = false;     // standard output to out.txt
  bool background = false;   // a job of its own, not in the foreground
  bool nohup = false;        // started under nohup
  std::string comspec;       // COMSPEC when not empty
  bool jobControl = false;   // a job of its own in the foreground, as at an interactive shell
  bool holdUntilGo = false;  // the script touches "waiting", then starts the program once "go" exists
  std::string pipeTo;        // standard output into this command (a pager), when not empty
  bool resumeAfterStop = false;  // once the job stopped: records it, waits for "resume", then fg
};

inline Start Words(std::vector<std::string> args, bool redirect = false, const std::string& comspec = "") {
  Start s;
  s.args = std::move(args);
  s.redirect = redirect;
  s.comspec = comspec;
  return s;
}

inline std::string Script(const std::string& dir, const Start& s) {
  std::string run = std::string(s.nohup ? "nohup " : "") + "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " +
                    Quote(FILSIFT_BINARY);
  for (const std::string& a : s.args) run += " " + Quote(a);
  if (s.redirect) run += " > out.txt";
  std::string script = "cd " + Quote(dir) + " || exit 1\n";
  script += "stty -g > stty.before\n";
  if (!s.comspec.empty()) script += "export COMSPEC=" + Quote(s.comspec) + "\n";
  if (s.background || s.jobControl) script += "set -m\n";
  if (s.holdUntilGo) script += "touch waiting\nwhile [ ! -f go ]; do sleep 0.05; done\n";
  if (s.background) {
    script += run + " &\nwait $!\necho $? > rc\n";
  } else if (!s.pipeTo.empty()) {
    script += "{ " + run + "; echo $? > rc; } | " + s.pipeTo + "\n";
  } else if (s.resumeAfterStop) {
    script += run + "\necho $? > rc.stopped\nstty -g > stty.stopped\ntouch stopped\n";
    script += "while [ ! -f resume ]; do sleep 0.05; done\nfg\necho $? > rc\n";
  } else {
    script += run + "\necho $? > rc\n";
  }
  script += "stty -g > stty.after\ntouch done\nexec sleep 600\n";
  return script;
}

// One run of the program in a pane of its own.
class TerminalRun {
 public:
  TerminalRun(const TempDir& dir, const Start& start) : dir_(dir) {
    WriteFile(dir / "run.sh", Script(dir.path(), start));
    pane_ = std::make_unique<Pane>(dir / "run.sh");
  }

  Pane& pane() { return *pane_; }
  bool ok() const { return pane_->ok(); }

  // Waits for the program's end; its exit code, -1 when it did not end.
  int Finish(int ms = 20000) {
    if (!WaitFor([&] { return Exists("done"); }, ms)) return -1;
    return std::atoi(ReadFile(dir_ / "rc").c_str());
  }

  bool Exists(const std::string& rel) const { return access((dir_ / rel).c_str(), F_OK) == 0; }

  void ExpectTerminalSettingsGivenBack() const {
    std::string before = ReadFile(dir_ / "stty.before"), after = ReadFile(dir_ / "stty.after");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "the terminal settings changed";
  }

  pid_t Pid() const { return static_cast<pid_t>(std::atoi(ReadFile(dir_ / "pid").c_str())); }

 private:
  const TempDir& dir_;
  std::unique_ptr<Pane> pane_;
};

inline int RowOf(const std::vector<std::string>& rows, const std::string& text) {
  auto it = std::find(rows.begin(), rows.end(), text);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

inline int RowStarting(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rfind(text, 0) == 0) return static_cast<int>(i);
  return -1;
}

inline std::string Row(const std::vector<std::string>& rows, int i) {
  return i >= 0 && i < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(i)] : "<none>";
}

#define SKIP_WITHOUT_TMUX() \
  if (!::filsift::tmux::Available()) GTEST_SKIP() << "tmux is not installed"

// The pager cases need less too (Debian's less, not in every base system).
#define SKIP_WITHOUT_TMUX_AND_LESS()                                   \
  SKIP_WITHOUT_TMUX();                                                 \
  if (::filsift::tmux::Shell("command -v less >/dev/null 2>&1") != 0) \
  GTEST_SKIP() << "less is not installed"

// A list of described and undescribed entries.

inline std::string HeadLine(const std::string& name, const std::string& description) {
  std::string line = name;
  line.resize(33, ' ');
  return line + description;
}

inline std::string List(int described, int undescribed) {
  std::string text;
  for (int i = 0; i < described; ++i) text += HeadLine("F" + std::to_string(i) + ".ZIP", "A described file") + "\r\n";
  for (int i = 0; i < undescribed; ++i)
    text += HeadLine("N" + std::to_string(i) + ".ZIP", "Description is unknown at this time.") + "\r\n";
  return text;
}

inline bool TempFileLeft(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    if (n.rfind("TF", 0) == 0 && n.size() > 5 && n.substr(n.size() - 4) == ".{$}") return true;
  }
  return false;
}

// What the system says of a process: its state letter and the bytes it has
// written so far (-1 where the system does not count them); false when it
// is gone.
inline bool ProcessState(pid_t pid, char& state, long long& written) {
  written = -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return false;
  state = text[paren + 2];
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  while (io >> key) {
    if (key == "wchar:") {
      io >> written;
      break;
    }
    std::string rest;
    std::getline(io, rest);
  }
  return true;
}

// Waits until the process is held up: asleep and not a byte written for
// 300 ms (a write to a terminal whose output is held with Ctrl-S, or to a
// full pipe). False when that did not happen within `ms`.
inline bool HeldUp(pid_t pid, int ms) {
  char state = 0;
  long long before = -1;
  if (!ProcessState(pid, state, before)) return false;
  return WaitFor(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        long long now = -1;
        char s = 0;
        if (!ProcessState(pid, s, now)) return false;
        bool held = s == 'S' && state == 'S' && now == before;
        state = s;
        before = now;
        return held;
      },
      ms);
}

}  // namespace filsift::term
