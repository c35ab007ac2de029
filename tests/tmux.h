// A terminal for whole-program tests: a private tmux server with one 80x25
// pane that runs a shell script. Keys are typed with send-keys, the screen
// is read with capture-pane. Every tmux call and every wait is bounded.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace filsift::tmux {

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command, at most `seconds` long; its standard output in `out`.
inline int Shell(const std::string& command, std::string* out = nullptr, int seconds = 20) {
  std::string full = "timeout -k 2 " + std::to_string(seconds) + " sh -c " + Quote(command) + " </dev/null";
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  int status = pclose(p);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool Available() { return Shell("command -v tmux >/dev/null 2>&1") == 0; }

// The case directory and file helpers of the whole-program harness.
using TempDir = test::CaseDir;
using test::ReadFile;
using test::WriteFile;

// Waits until `ready` is true, at most `ms`; true when it became so.
template <typename Ready>
bool WaitFor(Ready ready, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

// A tmux server of its own with one window running `script` under /bin/sh.
class Pane {
 public:
  Pane(const std::string& script, int cols = 80, int rows = 25) {
    static std::atomic<int> counter{0};
    socket_ = "filsift-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    ok_ = Run("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
              " " + Quote("exec /bin/sh " + script)) == 0;
  }
  ~Pane() { Run("kill-server"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  bool ok() const { return ok_; }

  // The pane's terminal device (/dev/pts/N).
  std::string Tty() {
    std::string tty;
    Run("display-message -p -t t '#{pane_tty}'", &tty);
    while (!tty.empty() && (tty.back() == '\n' || tty.back() == ' ')) tty.pop_back();
    return tty;
  }

  // The pane's title, which a program can set with an escape sequence.
  std::string Title() {
    std::string title;
    Run("display-message -p -t t '#{pane_title}'", &title);
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }

  // tmux key names ("Escape", "C-c", "F1", "Enter", "y").
  void Keys(const std::string& names) { Run("send-keys -t t " + names); }

  // The visible screen, one string per row, trailing blanks dropped.
  std::vector<std::string> Screen() {
    std::string text;
    Run("capture-pane -p -t t", &text);
    std::vector<std::string> rows;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      rows.push_back(line);
    }
    return rows;
  }

  std::string ScreenText() {
    std::string all;
    for (const std::string& row : Screen()) all += row + "\n";
    return all;
  }

  bool WaitForText(const std::string& text, int ms) {
    return WaitFor([&] { return ScreenText().find(text) != std::string::npos; }, ms);
  }

 private:
  int Run(const std::string& args, std::string* out = nullptr) {
    return Shell("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + args, out);
  }

  std::string socket_;
  bool ok_ = false;
};

}  // namespace filsift::tmux
