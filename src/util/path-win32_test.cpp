// File names on Windows as on DOS: drive letters, backslashes, letters
// upper-cased, "." and ".." resolved, never above the root.
#include "util/path.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support-win32.h"

namespace filsift {
namespace {

class FullPathTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    char was[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryA(sizeof was, was), 0u);
    saved_ = was;
    ASSERT_TRUE(CreateDirectoryA(Path("BBS").c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA(Path("BBS").c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryA(saved_.c_str());
    TempDirTest::TearDown();
  }
  std::string saved_;
};

TEST_F(FullPathTest, NamesAgainstTheCurrentDirectory) {
  std::string cwd = dir_ + "\\BBS";  // upper-cased already
  std::string drive = cwd.substr(0, 2);
  struct Case {
    std::string name, want;
  } cases[] = {
      {"files.bbs", cwd + "\\FILES.BBS"},
      {".\\FILES.BBS", cwd + "\\FILES.BBS"},
      {"..\\list.txt", dir_ + "\\LIST.TXT"},
      {"sub\\..\\x.txt", cwd + "\\X.TXT"},
      {"", cwd + "\\"},
      {drive, cwd + "\\"},
      {drive + "x.txt", cwd + "\\X.TXT"},
      {"\\x", drive + "\\X"},
      {"\\..\\..\\x", drive + "\\X"},
      {drive + "\\", drive + "\\"},
      {"a/b.txt", cwd + "\\A\\B.TXT"},
      {"sub\\", cwd + "\\SUB\\"},
      {"Mixed.Case.Txt", cwd + "\\MIXED.CASE.TXT"},
      // Names are kept whole: no 127-character cut.
      {std::string(200, 'n') + ".txt", cwd + "\\" + std::string(200, 'N') + ".TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPathOf(c.name), c.want) << "\"" << c.name << "\"";
  // Another drive's letter is upper-cased and its own directory used.
  std::string other = FullPathOf("q:\\Dir\\..\\f.txt");
  EXPECT_EQ(other, "Q:\\F.TXT");
  EXPECT_EQ(FullPathOf("\\\\server\\share\\a\\..\\b.txt"), "\\\\SERVER\\SHARE\\B.TXT");
}

}  // namespace
}  // namespace filsift
