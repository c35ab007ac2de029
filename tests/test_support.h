// Test support shared by the unit tests: a fixture with a private temporary
// directory, file helpers, a bounded child-process runner and CR LF text.
// Test-only; nothing in the program includes it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace filsift::test_support {

// Creates a fresh directory /tmp/<prefix>_XXXXXX and gives its real path
// (no link in it, so that resolved names compare equal), or "" on failure.
inline std::string MakeTempDir(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return "";
  char* real = realpath(tmpl.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string dir = real;
  free(real);
  return dir;
}

// Gives the owner full rights on `path` and everything below it, so that a
// test's read-only or locked files and directories can be removed. Links
// are left alone, as chmod -R does.
inline void GrantOwnerAll(const std::filesystem::path& path, std::error_code& ec) {
  namespace fs = std::filesystem;
  std::error_code local;
  fs::file_status st = fs::symlink_status(path, local);
  if (local || fs::is_symlink(st)) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, local);
  if (local && !ec) ec = local;
  if (!fs::is_directory(st)) return;
  for (fs::directory_iterator it(path, local), end; !local && it != end; it.increment(local))
    GrantOwnerAll(it->path(), ec);
  if (local && !ec) ec = local;
}

// Removes `dir` with everything in it, whatever their modes.
inline std::error_code RemoveTree(const std::string& dir) {
  std::error_code ec;
  GrantOwnerAll(dir, ec);
  std::error_code removed;
  std::filesystem::remove_all(dir, removed);
  return ec ? ec : removed;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// True when anything, a dangling link included, stands under `path`.
inline bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Binds a Unix-domain socket at `path` and closes it again, leaving the
// socket file behind. Call under ASSERT_NO_FATAL_FAILURE to stop on failure.
inline void BindUnixSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) close(fd);
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  int bound = bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  close(fd);
  ASSERT_EQ(bound, 0) << path;
}

// Each line followed by CR LF, the way the program writes lines.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Runs `body` in a child process and gives its exit code, or -1 when it did
// not end within `seconds` (it is then killed), or -2 when it did not exit
// normally.
template <typename Body>
int InChild(Body body, int seconds) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(static_cast<unsigned>(seconds) + 1);
    _exit(body());
  }
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A fixture whose every test gets its own empty directory `dir_`, removed
// afterwards. Fixtures that add to SetUp call TempDirTest::SetUp first, under
// ASSERT_NO_FATAL_FAILURE, so that nothing is made outside the directory.
class TempDirTest : public ::testing::Test {
 protected:
  explicit TempDirTest(std::string prefix = "filsift_test") : prefix_(std::move(prefix)) {}

  void SetUp() override {
    dir_ = MakeTempDir(prefix_);
    ASSERT_FALSE(dir_.empty()) << "no temporary directory for " << prefix_;
  }
  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ec = RemoveTree(dir_);
    ASSERT_FALSE(ec) << "removing " << dir_ << ": " << ec.message();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes `content` to `name` in the directory and gives it `mode`.
  std::string Make(const std::string& name, const std::string& content, mode_t mode = 0644) {
    std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
    return path;
  }
  // A socket file `name` in the directory.
  std::string MakeSocket(const std::string& name) {
    std::string path = Path(name);
    BindUnixSocket(path);
    return path;
  }
  static std::string Read(const std::string& path) { return ReadFile(path); }
  static bool Exists(const std::string& path) { return PathExists(path); }

  std::string dir_;

 private:
  std::string prefix_;
};

}  // namespace filsift::test_support
