// DirOf on Windows: a backslash or the drive's colon ends the directory part.
#include <gtest/gtest.h>

#include "util/text.h"

namespace filsift {
namespace {

TEST(DirOfOnWindows, BackslashAndColonEndTheDirectory) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {
      {"C:\\BBS\\FILES.BBS", "C:\\BBS\\"},
      {"C:FILES.BBS", "C:"},
      {"FILES.BBS", ""},
      {"C:\\FILES.BBS", "C:\\"},
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"C:\\A.B\\C", "C:\\A.B\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirOf(c.path), c.dir) << c.path;
}

}  // namespace
}  // namespace filsift
