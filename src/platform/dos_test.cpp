/*
 * Runs the calls of dos.h against real files, links, sockets and devices, most of them made in the
 * fixture's temporary directory, and compares the answers with fixed DOS codes, attribute bits and
 * run-time error numbers. The two errno tables feed the translators from posix_internal.h
 * directly, so failures such as a full disk need not be provoked. The later tests go through the
 * public calls and then look at the file system itself, with stat or by reading the file back, to
 * see what a call really did.
 */
#include "platform/dos.h"
#include "platform/posix_internal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace filsift {
namespace {

class DosTest : public test_support::TempDirTest {
 protected:
  DosTest() : TempDirTest("filsift_dos") {}
};

// The wanted codes are plain numbers rather than DosError names, so changing an enumerator's value
// cannot pass unnoticed here.
TEST_F(DosTest, ErrorCodesFromErrno) {
  struct Case {
    int err;
    bool creating;
    int want;
  } cases[] = {
      {0, false, 0},
      {ENOTDIR, false, 3},  {ENAMETOOLONG, false, 3}, {ELOOP, false, 3},
      {EACCES, false, 5},   {EPERM, false, 5},        {EISDIR, false, 5},
      {EMFILE, false, 4},   {ENFILE, false, 4},       {ENOMEM, false, 8},
      {EROFS, false, 19},   {EBUSY, false, 32},       {ETXTBSY, false, 32},
      {ENOSPC, true, 39},   {EFBIG, true, 39},        {EDQUOT, true, 39},
      {EEXIST, false, 80},  {ENXIO, false, 31},       {EIO, false, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosErrorFromErrno(c.err, Path("x"), c.creating), c.want) << strerror(c.err);

  // ENOENT depends on whether the directory part exists.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, Path("missing"), false), 2);
  // ENOENT alone does not tell a missing file from a missing directory: "missing" has an existing
  // parent and gives 2, "nodir/missing" has none and gives 3.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, Path("nodir/missing"), false), 3);
  EXPECT_EQ(DosErrorFromErrno(ENOENT, Path("nodir/deeper/missing"), true), 3);
  // The directory part here is the root itself; cutting the name before its last slash would leave
  // an empty string, which must not count as a missing directory.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, "/missing-at-root-of-filsift-test", false), 2);
  // Without a slash the name lies in the current directory, which exists, hence 2.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, "relative-missing-name", false), 2);
  // A directory part that is a file is no directory.
  std::string file = Make("file", "x");
  EXPECT_EQ(DosErrorFromErrno(ENOENT, file + "/x", false), 3);
}

// The same errno has another number here than in the DOS table: ENOSPC is 39 there and 101 here.
TEST_F(DosTest, RunTimeErrorsFromErrno) {
  struct Case {
    int err;
    bool writing;
    int want;
  } cases[] = {
      {ENOSPC, true, 101}, {EFBIG, true, 101}, {EDQUOT, true, 101}, {EROFS, true, 150},
      {EIO, true, 162},    {EIO, false, 162},  {EBADF, true, 103},  {EBADF, false, 103},
      {EINVAL, false, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunErrorFromErrno(c.err, c.writing), c.want)
        << strerror(c.err) << (c.writing ? " writing" : " reading");
}

TEST_F(DosTest, Attributes) {
  std::string plain = Make("plain", "x");
  std::string ro = Make("ro", "x", 0444);
  std::string hidden = Make(".hidden", "x");
  std::string hiddenRo = Make(".hro", "x", 0400);
  std::string sub = Path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink(ro.c_str(), Path("link-to-ro").c_str()), 0);
  std::string sock;
  // A fatal assertion inside a helper ends only that helper; the macro makes it end this test as
  // well.
  ASSERT_NO_FATAL_FAILURE(sock = MakeSocket("sock"));

  struct Case {
    std::string name;
    int wantCode;
    unsigned wantAttr;
  } cases[] = {
      {plain, 0, 0},
      {ro, 0, kAttrReadOnly},  // no write bit: read-only also for root
      {hidden, 0, kAttrHidden},
      {hiddenRo, 0, kAttrHidden | kAttrReadOnly},
      {sub, 0, kAttrDirectory},
      {fifo, 0, kAttrSystem},
      {"/dev/null", 0, kAttrSystem},
      {sock, 0, kAttrSystem},
      {Path("link-to-ro"), 0, kAttrReadOnly},
      {Path("missing"), 2, 0},
      {Path("nodir/x"), 3, 0},
      {plain + "/x", 3, 0},
  };
  for (const Case& c : cases) {
    // Starts with bits no case expects, so a call that reports success without setting the
    // attributes fails even where 0 is wanted.
    unsigned attr = 0xFF;
    EXPECT_EQ(FileAttributesOf(c.name, attr), c.wantCode) << c.name;
    if (c.wantCode == 0) {
      EXPECT_EQ(attr, c.wantAttr) << c.name;
    }
  }
  EXPECT_TRUE(IsReadOnlyFile(ro));
  EXPECT_TRUE(IsReadOnlyFile(hiddenRo));
  EXPECT_FALSE(IsReadOnlyFile(plain));
  EXPECT_FALSE(IsReadOnlyFile(Path("missing")));
}

TEST_F(DosTest, DeleteHonoursWriteProtection) {
  std::string plain = Make("plain", "x");
  // POSIX unlink asks for write permission on the directory, not on the file, so the refusal of
  // this 0444 file has to come from a check of its mode.
  std::string ro = Make("ro", "keep", 0444);
  std::string sub = Path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // The link names the read-only file: a check that followed it would refuse the deletion below
  // with 5.
  std::string link = Path("link");
  ASSERT_EQ(symlink(ro.c_str(), link.c_str()), 0);

  EXPECT_EQ(DeleteNamedFile(plain), 0);
  EXPECT_FALSE(Exists(plain));
  EXPECT_EQ(DeleteNamedFile(ro), kDosAccessDenied);
  EXPECT_EQ(Read(ro), "keep");
  EXPECT_EQ(DeleteNamedFile(sub), kDosAccessDenied);
  EXPECT_TRUE(Exists(sub));
  EXPECT_EQ(DeleteNamedFile(Path("missing")), kDosFileNotFound);
  EXPECT_EQ(DeleteNamedFile(Path("nodir/x")), kDosPathNotFound);
  // The link goes, the file it names stays.
  EXPECT_EQ(DeleteNamedFile(link), 0);
  EXPECT_FALSE(Exists(link));
  EXPECT_EQ(Read(ro), "keep");
}

TEST_F(DosTest, RenameAndReplace) {
  std::string a = Make("a", "new");
  std::string b = Make("b", "old");
  EXPECT_EQ(RenameFile(a, b), 0);
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(Read(b), "new");
  EXPECT_EQ(RenameFile(Path("missing"), b), kDosFileNotFound);

  // The replacement takes the list's permission bits and content of the
  // temporary file, in the list's place.
  std::string list = Make("list", "old list", 0640);
  // The modes differ on purpose: 0640 at the end can only have come from the old list, and it must
  // be copied before the rename, which takes that list away.
  std::string temp = Make("temp", "new list", 0600);
  EXPECT_EQ(PrepareReplacement(temp, list), 0);
  EXPECT_EQ(RenameFile(temp, list), 0);
  EXPECT_FALSE(Exists(temp));
  EXPECT_EQ(Read(list), "new list");
  struct stat st;
  ASSERT_EQ(stat(list.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DosTest, SizesAndIdentity) {
  std::string five = Make("five", "12345");
  std::string other = Make("other", "12345");
  ASSERT_EQ(link(five.c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(symlink(five.c_str(), Path("soft").c_str()), 0);
  std::string sub = Path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);

  EXPECT_EQ(RegularFileSize(five), 5);
  EXPECT_EQ(RegularFileSize(Path("soft")), 5);
  EXPECT_EQ(RegularFileSize(sub), -1);
  EXPECT_EQ(RegularFileSize("/dev/null"), -1);
  EXPECT_EQ(RegularFileSize(Path("missing")), -1);

  EXPECT_TRUE(SameExistingFile(five, Path("hard")));
  EXPECT_TRUE(SameExistingFile(five, Path("soft")));
  // Another spelling of the same path, which a comparison of the names as text would miss.
  EXPECT_TRUE(SameExistingFile(five, dir_ + "/./five"));
  // Equal size and content do not make two files the same.
  EXPECT_FALSE(SameExistingFile(five, other));
  EXPECT_FALSE(SameExistingFile(five, Path("missing")));
  EXPECT_FALSE(SameExistingFile(Path("missing"), Path("missing")));

  EXPECT_EQ(ResolveLinkTarget(Path("soft")), five);
  EXPECT_EQ(ResolveLinkTarget(five), five);
  EXPECT_EQ(ResolveLinkTarget(Path("missing")), Path("missing"));

  std::string cwd;
  ASSERT_TRUE(CurrentDirectory(cwd));
  char buf[PATH_MAX];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(cwd, buf);
}

TEST_F(DosTest, MountPoint) {
  std::string file = Make("f", "x");
  std::string mount = MountPointOf(file);
  // Must stop the test: if every lookup failed, the comparisons below would find "0" equal to "0"
  // and pass.
  ASSERT_NE(mount, "0");
  EXPECT_EQ(MountPointOf(Path("not-yet")), mount);
  // Neither directory exists, so the answer has to come from the nearest one above that does.
  EXPECT_EQ(MountPointOf(Path("nodir/deeper/x")), mount);
  EXPECT_EQ(MountPointOf("/"), "/");
  // It lies above the file, on the same file system, and its parent does not.
  EXPECT_EQ(dir_.compare(0, mount.size(), mount), 0) << mount;
  struct stat sm, sf;
  ASSERT_EQ(stat(mount.c_str(), &sm), 0);
  ASSERT_EQ(stat(file.c_str(), &sf), 0);
  EXPECT_EQ(sm.st_dev, sf.st_dev);
  // The root is left out because its parent is the root itself, with the same device number.
  if (mount != "/") {
    struct stat sp;
    ASSERT_EQ(stat((mount + "/..").c_str(), &sp), 0);
    EXPECT_NE(sp.st_dev, sm.st_dev);
  }
}

}  // namespace
}  // namespace filsift
