// The resolution of "." and ".." that every system's full names share,
// with the roots each system gives: POSIX's "/" or none for a name still
// relative, a Windows drive's or network share's.
#include "util/path.h"

#include <gtest/gtest.h>

#include <string>

namespace filsift {
namespace {

// Runs ResolveDots over a table of roots, names and separators and compares each result with the
// expected text. No file system or current directory is involved, so the Windows rows run on every
// system. With an empty root, "a/../../x" pushes "a", pops it at the first "..", keeps the second
// and ends as "../x"; under "/" that second ".." would be dropped.
TEST(ResolveDots, NeverAboveARootKeptInARelativeName) {
  struct Case {
    const char* what;
    // A root that is not empty ends in its separator, as in "C:\", because ResolveDots adds none
    // after it.
    std::string root, rest;
    char separator;
    std::string want;
  } cases[] = {
      {"POSIX: components joined under the root", "/", "srv/bbs/files.bbs", '/', "/srv/bbs/files.bbs"},
      {"POSIX: dots and repeated separators go", "/", "/srv/./bbs//files.bbs/.", '/', "/srv/bbs/files.bbs"},
      {"POSIX: a parent takes the component before it", "/", "srv/bbs/../list.txt", '/', "/srv/list.txt"},
      {"POSIX: nothing above the root", "/", "../../x", '/', "/x"},
      {"POSIX: the root alone", "/", "srv/..", '/', "/"},
      {"POSIX relative: a leading parent stays", "", "../x", '/', "../x"},
      {"POSIX relative: parents after parents stay", "", "../../x", '/', "../../x"},
      {"POSIX relative: a parent past the name's own components", "", "a/../../x", '/', "../x"},
      {"POSIX relative: a parent inside the name", "", "./a//b/../files.bbs", '/', "a/files.bbs"},
      {"POSIX relative: nothing left", "", "a/..", '/', ""},
      {"Windows: under the drive's root", "C:\\", "BBS\\.\\FILES.BBS", '\\', "C:\\BBS\\FILES.BBS"},
      {"Windows: nothing above the drive's root", "C:\\", "..\\..\\X", '\\', "C:\\X"},
      {"Windows: a parent takes the component before it", "C:\\", "BBS\\SUB\\..\\X", '\\', "C:\\BBS\\X"},
      {"Windows: a slash is no separator here", "C:\\", "A/B", '\\', "C:\\A/B"},
      {"Windows: the share is the root", "\\\\SERVER\\SHARE\\", "A\\..\\..\\B.TXT", '\\', "\\\\SERVER\\SHARE\\B.TXT"},
  };
  // A mismatch does not stop the loop, so one run reports every failing row, named by its label.
  for (const Case& c : cases) EXPECT_EQ(ResolveDots(c.root, c.rest, c.separator), c.want) << c.what;
}

}  // namespace
}  // namespace filsift
