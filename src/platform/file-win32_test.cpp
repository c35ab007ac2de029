// The file calls on Windows: the kinds of open with their DOS codes, the
// exclusive create, a read at an offset that leaves the position alone,
// and appending past what another writer added.
#include "platform/win32_internal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/file_handle.h"
#include "test_support-win32.h"

namespace filsift {
namespace {

using test_support::ReadBytes;

class FileCallsTest : public test_support::TempDirTest {
 protected:
  int Open(const std::string& name, OpenKind kind, FileHandle& h) { return OpenHandle(Path(name), kind, h); }
  void Write(FileHandle& h, const std::string& s) { ASSERT_EQ(WriteHandle(h, s.data(), s.size(), nullptr), 0); }
  void Close(FileHandle& h) { ASSERT_EQ(CloseHandle(h, true), 0); }
};

TEST_F(FileCallsTest, OpenKindsAndTheirCodes) {
  FileHandle h;
  EXPECT_EQ(Open("MISSING.BBS", OpenKind::kRead, h), kDosFileNotFound);
  EXPECT_EQ(Open("NODIR\\X.BBS", OpenKind::kRead, h), kDosPathNotFound);
  EXPECT_EQ(Open("NODIR\\X.BBS", OpenKind::kRewrite, h), kDosPathNotFound);
  Make("RO.TXT", "keep", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Open("RO.TXT", OpenKind::kRewrite, h), kDosAccessDenied);
  EXPECT_EQ(ReadBytes(Path("RO.TXT")), "keep");
  // An existing hidden file is emptied all the same.
  Make("HID.TXT", "old", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(Open("HID.TXT", OpenKind::kRewrite, h), 0);
  Write(h, "new");
  Close(h);
  EXPECT_EQ(ReadBytes(Path("HID.TXT")), "new");
  ASSERT_TRUE(::CreateDirectoryA(Path("SUB").c_str(), nullptr));
  EXPECT_EQ(Open("SUB", OpenKind::kRead, h), kDosAccessDenied);
}

TEST_F(FileCallsTest, ExclusiveCreateNeverTouchesAnExistingFile) {
  Make("TF000001.{$}", "someone's");
  FileHandle h;
  EXPECT_EQ(Open("TF000001.{$}", OpenKind::kCreateNew, h), kDosFileExists);
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(ReadBytes(Path("TF000001.{$}")), "someone's");
  ASSERT_EQ(Open("TF000002.{$}", OpenKind::kCreateNew, h), 0);
  Write(h, "ours");
  Close(h);
  ASSERT_EQ(Open("TF000002.{$}", OpenKind::kRewriteOwn, h), 0);
  Close(h);
  EXPECT_EQ(ReadBytes(Path("TF000002.{$}")), "");
}

TEST_F(FileCallsTest, ReadAtAnOffsetLeavesThePositionAlone) {
  Make("LIST.BBS", "0123456789");
  FileHandle h;
  ASSERT_EQ(Open("LIST.BBS", OpenKind::kRead, h), 0);
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(ReadHandle(h, buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "012");
  ASSERT_EQ(ReadHandleAt(h, buf, 4, 6, got), 0);
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_EQ(ReadHandle(h, buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "345");
  ASSERT_EQ(ReadHandleAt(h, buf, 4, 20, got), 0);
  EXPECT_EQ(got, 0u);
  bool regular = false;
  uint64_t size = 0;
  ASSERT_EQ(HandleSize(h, regular, size), 0);
  EXPECT_TRUE(regular);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(CloseHandle(h, false), 0);
}

TEST_F(FileCallsTest, AppendingGoesPastWhatOthersAppend) {
  Make("OUT.TXT", "A\r\n\x1A" "junk");
  FileHandle h;
  ASSERT_EQ(Open("OUT.TXT", OpenKind::kReadWrite, h), 0);
  ASSERT_EQ(TruncateHandle(h, 3), 0);
  ASSERT_EQ(SetAppending(h), 0);
  Write(h, "B\r\n");
  // Another program appends meanwhile; the next write still goes after it.
  HANDLE other = ::CreateFileA(Path("OUT.TXT").c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(other, "X\r\n", 3, &n, nullptr));
  ::CloseHandle(other);
  Write(h, "C\r\n");
  EXPECT_EQ(SyncHandle(h), 0);
  Close(h);
  EXPECT_EQ(ReadBytes(Path("OUT.TXT")), "A\r\nB\r\nX\r\nC\r\n");
}

TEST_F(FileCallsTest, ADeviceIsNoListFile) {
  EXPECT_EQ(ProbeOpen("NUL"), kDosAccessDenied);
  EXPECT_EQ(ProbeOpen(Make("LIST.BBS", "x")), 0);
  EXPECT_EQ(ProbeOpen(Path("MISSING.BBS")), kDosFileNotFound);
}

}  // namespace
}  // namespace filsift
