#include "run/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace filsift {
namespace {

// Each test runs with the current directory changed; the one it found is
// given back afterwards, before the directory goes.
class ExpandPathTest : public test_support::TempDirTest {
 protected:
  ExpandPathTest() : TempDirTest("filsift_cmdline") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    saved_ = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(saved_, 0);
  }
  void TearDown() override {
    if (saved_ >= 0) {
      EXPECT_EQ(fchdir(saved_), 0);
      close(saved_);
    }
    TempDirTest::TearDown();
  }
  int saved_ = -1;
};

TEST_F(ExpandPathTest, NamesAgainstTheCurrentDirectory) {
  // A current directory below the temporary one, so that ".." stays inside.
  const std::string srv = Path("srv");
  const std::string bbs = srv + "/bbs";
  ASSERT_EQ(mkdir(srv.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bbs.c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string cwd;
    std::string name;
    std::string want;
  } cases[] = {
      {"relative name", bbs, "files.bbs", bbs + "/files.bbs"},
      {"relative with a directory", bbs, "sub/files.bbs", bbs + "/sub/files.bbs"},
      {"parent", bbs, "../list.txt", srv + "/list.txt"},
      {"parent alone", bbs, "..", srv},
      {"parent inside the name", bbs, "a/b/../c", bbs + "/a/c"},
      {"absolute", bbs, "/x", "/x"},
      {"absolute with parents", bbs, "/srv/bbs/../x", "/srv/x"},
      {"never above the root", bbs, "/../x", "/x"},
      {"many parents stop at the root", bbs, "../../../../../../../../../../x", "/x"},
      {"repeated slashes fold", bbs, "a//b///c", bbs + "/a/b/c"},
      {"repeated leading slashes", bbs, "//x///y", "/x/y"},
      {"dot components dropped", bbs, "./files.bbs", bbs + "/files.bbs"},
      {"dot inside the name", bbs, "a/./b/.", bbs + "/a/b"},
      {"empty name: the directory with a final slash", bbs, "", bbs + "/"},
      {"case kept", bbs, "FILES.Bbs", bbs + "/FILES.Bbs"},
      {"absolute case kept", bbs, "/Srv/BBS/Files.BBS", "/Srv/BBS/Files.BBS"},
      {"backslashes are ordinary", bbs, "C:\\BBS\\FILES.BBS", bbs + "/C:\\BBS\\FILES.BBS"},
      {"colon is ordinary", bbs, "C:files.bbs", bbs + "/C:files.bbs"},
      {"drive-like name then parent", bbs, "C:/..", bbs},
      {"backslash dot dot is a name", bbs, "..\\list.txt", bbs + "/..\\list.txt"},
      {"three dots is a name", bbs, ".../x", bbs + "/.../x"},
      {"root: relative name", "/", "files.bbs", "/files.bbs"},
      {"root: empty name gives one slash", "/", "", "/"},
      {"root: parent", "/", "..", "/"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(c.cwd.c_str()), 0) << c.cwd;
    EXPECT_EQ(ExpandPath(c.name), c.want) << c.what << ": \"" << c.name << "\"";
  }
}

// A current directory that no longer has a name (it was removed while the
// program stood in it): names stay relative, meaning the file they meant,
// never a file under "/".
TEST_F(ExpandPathTest, NamesStayRelativeWhenTheCurrentDirectoryIsGone) {
  const std::string gone = Path("gone");
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"files.bbs", "files.bbs"},
      {"./a//b/../files.bbs", "a/files.bbs"},
      {"../../x", "../../x"},
      {"a/../../x", "../x"},
      {"/srv/../x", "/x"},
      {"", "./"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPath(c.name), c.want) << "name: " << c.name;
}

// Names that differ only by spelling expand alike, which the same-name test
// relies on.
TEST_F(ExpandPathTest, SpellingsOfOneFileAgree) {
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const std::string want = dir_ + "/FILES.BBS";
  const std::string names[] = {"FILES.BBS",      "./FILES.BBS",       ".//FILES.BBS",
                               "x/../FILES.BBS", dir_ + "/FILES.BBS", dir_ + "//./FILES.BBS"};
  for (const std::string& name : names)
    EXPECT_EQ(ExpandPath(name), want) << name;
  EXPECT_NE(ExpandPath("files.bbs"), want);
}

}  // namespace
}  // namespace filsift
