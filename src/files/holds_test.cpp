// Holds on a file that outlast its closing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/files_test.h"
#include "platform/dos.h"
#include "platform/file_calls.h"
#include "test_support.h"

namespace filsift {
namespace {

using test_support::CrLfLines;
using test_support::InChild;

// A hold outlasts the file's closing: it keeps the lock, sees the file grow,
// tells whether the name still names the file, and copies its tail.
TEST_F(TextFileTest, HoldOnAFile) {
  std::string path = Make("held.txt", "abc\x1ATAIL");
  AssignFile(in_, path, 64);
  ASSERT_EQ(ResetFile(in_), 0);
  FileHold hold;
  ASSERT_EQ(HoldFile(in_, hold), 0);
  ASSERT_EQ(CloseFile(in_), 0);

  // The lock: had once, refused to every other holder meanwhile, and the
  // handle is not passed on to a child program.
  EXPECT_EQ(LockHeldFile(hold), 0);
  int other = open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(fcntl(static_cast<int>(FileHandleAccess::Get(hold.handle)), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  FileHold second;
  ASSERT_EQ(ResetFile(in_), 0);
  ASSERT_EQ(HoldFile(in_, second), 0);
  EXPECT_EQ(LockHeldFile(second), kDosSharingViolation);
  ASSERT_EQ(CloseFile(in_), 0);

  uint64_t size = 0;
  ASSERT_EQ(HeldFileSize(hold, size), 0);
  EXPECT_EQ(size, 8u);
  {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, "MORE", 4), 4);
    close(fd);
  }
  ASSERT_EQ(HeldFileSize(hold, size), 0);
  EXPECT_EQ(size, 12u);

  // The tail from the mark on, as it stands now.
  AssignFile(out_, Path("tail.txt"), 3);
  ASSERT_EQ(RewriteFile(out_), 0);
  uint64_t end = 0;
  ASSERT_EQ(CopyHeldTail(hold, 3, out_, end), 0);
  ASSERT_EQ(CloseFile(out_), 0);
  EXPECT_EQ(end, 12u);
  EXPECT_EQ(Read(Path("tail.txt")), "\x1ATAILMORE");

  // Whether the name still names the held file.
  std::string moved = Path("moved.txt");
  bool named = false;
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_TRUE(named);
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_FALSE(named) << "moved away";
  Make("held.txt", "");
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_FALSE(named) << "another file under the name";
  ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_TRUE(named) << "moved back";
  ASSERT_EQ(link(path.c_str(), moved.c_str()), 0);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, path, named), 0);
  EXPECT_FALSE(named) << "deleted, another name left";
  ASSERT_EQ(unlink(moved.c_str()), 0);
  ASSERT_EQ(HeldFileNamed(hold, moved, named), 0);
  EXPECT_FALSE(named) << "deleted";
  close(other);
}

}  // namespace
}  // namespace filsift
