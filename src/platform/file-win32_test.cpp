// The file calls on Windows: the kinds of open with their DOS codes, the
// exclusive create, a read at an offset that leaves the position alone,
// appending past what another writer added, the lock between runs, the
// identity of a file, and the replacement of a list that is held open, by
// this run or by another program.
#include "platform/win32_internal.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/file_calls.h"
#include "test_support-win32.h"

namespace filsift {
namespace {

using test_support::ReadBytes;

class FileCallsTest : public test_support::TempDirTest {
 protected:
  int Open(const std::string& name, OpenKind kind, FileHandle& h) { return OpenHandle(Path(name), kind, h); }
  void Write(FileHandle& h, const std::string& s) {
    size_t n = 0;
    ASSERT_EQ(WriteHandleOnce(h, s.data(), s.size(), n), 0);
    ASSERT_EQ(n, s.size());
  }
  void Close(FileHandle& h) { ASSERT_EQ(CloseFileHandle(h, true), 0); }
};

// The ACL of a file in the SDDL form, its own entries only; empty when it
// cannot be read.
std::string DaclOf(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = test_support::SysName(path);
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) != ERROR_SUCCESS)
    return "";
  LPWSTR text = nullptr;
  std::string out;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                           nullptr)) {
    out = test_support::OemName(text);
    LocalFree(text);
  }
  LocalFree(sd);
  return out;
}

// The new list takes the list's ACL, as the POSIX build gives it the
// list's mode: here a protected one that lets everyone read and the
// owner's group do all.
TEST_F(FileCallsTest, TheNewFileTakesTheModelsAcl) {
  std::string model = Make("FILES.BBS", "list");
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;WD)",
                                                                   SDDL_REVISION_1, &sd, nullptr));
  BOOL ok = SetFileSecurityW(test_support::SysName(model).c_str(), DACL_SECURITY_INFORMATION, sd);
  LocalFree(sd);
  std::string want = DaclOf(model);
  if (!ok || want.find("(A;;FR;;;WD)") == std::string::npos) GTEST_SKIP() << "this file system keeps no ACL";
  FileHandle h;
  ASSERT_EQ(Open("TF000001.{$}", OpenKind::kCreateNew, h), 0);
  ASSERT_NE(DaclOf(Path("TF000001.{$}")), want);
  EXPECT_EQ(TakeOwnerAndModeOf(h, model), 0);
  Close(h);
  EXPECT_EQ(DaclOf(Path("TF000001.{$}")), want);
  // A model that names nothing gives nothing.
  ASSERT_EQ(Open("TF000002.{$}", OpenKind::kCreateNew, h), 0);
  EXPECT_EQ(TakeOwnerAndModeOf(h, Path("MISSING.BBS")), 0);
  Close(h);
}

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
  ASSERT_TRUE(CreateDirectoryA(Path("SUB").c_str(), nullptr));
  EXPECT_EQ(Open("SUB", OpenKind::kRead, h), kDosAccessDenied);
}

TEST_F(FileCallsTest, ExclusiveCreateNeverTouchesAnExistingFile) {
  Make("TF000001.{$}", "someone's");
  FileHandle h;
  // CREATE_NEW fails before an entry is made for the handle, which is why h still counts as not
  // open.
  EXPECT_EQ(Open("TF000001.{$}", OpenKind::kCreateNew, h), kDosFileExists);
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(ReadBytes(Path("TF000001.{$}")), "someone's");
  ASSERT_EQ(Open("TF000002.{$}", OpenKind::kCreateNew, h), 0);
  Write(h, "ours");
  Close(h);
  // The open itself empties the file; closing it without a write is enough to leave no bytes.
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
  EXPECT_EQ(CloseFileHandle(h, false), 0);
}

TEST_F(FileCallsTest, AppendingGoesPastWhatOthersAppend) {
  Make("OUT.TXT", "A\r\n\x1A" "junk");
  FileHandle h;
  ASSERT_EQ(Open("OUT.TXT", OpenKind::kReadWrite, h), 0);
  ASSERT_EQ(TruncateHandle(h, 3), 0);
  ASSERT_EQ(SetAppending(h), 0);
  Write(h, "B\r\n");
  // Another program appends meanwhile; the next write still goes after it.
  HANDLE other = CreateFileA(Path("OUT.TXT").c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(other, "X\r\n", 3, &n, nullptr));
  CloseHandle(other);
  Write(h, "C\r\n");
  EXPECT_EQ(SyncHandle(h), 0);
  Close(h);
  EXPECT_EQ(ReadBytes(Path("OUT.TXT")), "A\r\nB\r\nX\r\nC\r\n");
}

TEST_F(FileCallsTest, ADeviceIsNoListFile) {
  // NUL opens without trouble; it is the check for a disk file that refuses it.
  EXPECT_EQ(ProbeOpen("NUL"), kDosAccessDenied);
  EXPECT_EQ(ProbeOpen(Make("LIST.BBS", "x")), 0);
  EXPECT_EQ(ProbeOpen(Path("MISSING.BBS")), kDosFileNotFound);
}

TEST_F(FileCallsTest, TheLockKeepsOutAnotherRunButNoWriter) {
  Make("FILES.BBS", "list\r\n");
  FileHandle run1, hold1, run2, writer;
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, run1), 0);
  ASSERT_EQ(DuplicateFileHandle(run1, hold1), 0);
  ASSERT_EQ(LockHandle(hold1), 0);
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, run2), 0);
  EXPECT_EQ(LockHandle(run2), kDosSharingViolation);
  // A writer that takes no lock still appends, and the run reads on.
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kReadWrite, writer), 0);
  ASSERT_EQ(SetAppending(writer), 0);
  Write(writer, "more\r\n");
  Close(writer);
  char buf[32];
  size_t got = 0;
  ASSERT_EQ(ReadHandle(run1, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "list\r\nmore\r\n");
  // The lock goes with the last handle of the run's open file.
  Close(hold1);
  EXPECT_EQ(LockHandle(run2), kDosSharingViolation);
  Close(run1);
  EXPECT_EQ(LockHandle(run2), 0);
  Close(run2);
}

TEST_F(FileCallsTest, IdentityByVolumeAndIndex) {
  Make("FILES.BBS", "list");
  Make("OTHER.BBS", "list");
  ASSERT_TRUE(CreateHardLinkA(Path("LINK.BBS").c_str(), Path("FILES.BBS").c_str(), nullptr));
  FileHandle h;
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, h), 0);
  FileIdentity held, link, other;
  ASSERT_EQ(HandleIdentity(h, held), 0);
  ASSERT_EQ(NameIdentity(Path("LINK.BBS"), link), 0);
  ASSERT_EQ(NameIdentity(Path("OTHER.BBS"), other), 0);
  EXPECT_EQ(held.device, link.device);
  EXPECT_EQ(held.number, link.number);
  EXPECT_EQ(held.links, 2u);
  EXPECT_NE(held.number, other.number);
  EXPECT_EQ(NameIdentity(Path("MISSING.BBS"), other), kDosFileNotFound);
  Close(h);
}

TEST_F(FileCallsTest, AListHeldOpenIsReplacedAndItsHoldKeepsTheOldFile) {
  Make("FILES.BBS", "old list\r\n");
  Make("TF000001.{$}", "new list\r\n");
  FileHandle list, hold;
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, list), 0);
  ASSERT_EQ(DuplicateFileHandle(list, hold), 0);
  ASSERT_EQ(LockHandle(hold), 0);
  ASSERT_EQ(RenameFile(Path("TF000001.{$}"), Path("FILES.BBS")), 0);
  EXPECT_EQ(ReadBytes(Path("FILES.BBS")), "new list\r\n");
  EXPECT_FALSE(test_support::Exists(Path("TF000001.{$}")));
  // The hold still stands for the old list, which no name names now.
  bool regular = false;
  uint64_t size = 0;
  ASSERT_EQ(HandleSize(hold, regular, size), 0);
  EXPECT_EQ(size, 10u);
  FileIdentity held, named;
  ASSERT_EQ(HandleIdentity(hold, held), 0);
  ASSERT_EQ(NameIdentity(Path("FILES.BBS"), named), 0);
  EXPECT_FALSE(held.links > 0 && held.number == named.number);
  Close(hold);
  Close(list);
  // The new list is free for the next run.
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, list), 0);
  EXPECT_EQ(LockHandle(list), 0);
  Close(list);
}

// Another program that has the list open keeps Windows from replacing it:
// the rename is refused with 32 and changes nothing, and the run's hold on
// the list still watches it (its name, its lock, its length), so that the
// rename can be asked for again, and is done once the other lets go.
TEST_F(FileCallsTest, AListOpenElsewhereIsRefusedWith32AndCanBeAskedAgain) {
  Make("FILES.BBS", "old list\r\n");
  Make("TF000001.{$}", "new list\r\n");
  FileHandle list, hold;
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, list), 0);
  ASSERT_EQ(DuplicateFileHandle(list, hold), 0);
  ASSERT_EQ(LockHandle(hold), 0);
  Close(list);  // as after the pass: the hold alone is left
  // An indexer: shared for reading and writing, not for deletion.
  HANDLE other = CreateFileA(Path("FILES.BBS").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RenameFile(Path("TF000001.{$}"), Path("FILES.BBS")), kDosSharingViolation);
  EXPECT_EQ(RenameFile(Path("TF000001.{$}"), Path("FILES.BBS")), kDosSharingViolation);
  EXPECT_EQ(ReadBytes(Path("FILES.BBS")), "old list\r\n");
  EXPECT_EQ(ReadBytes(Path("TF000001.{$}")), "new list\r\n");
  FileIdentity held, named;
  ASSERT_EQ(HandleIdentity(hold, held), 0);
  ASSERT_EQ(NameIdentity(Path("FILES.BBS"), named), 0);
  EXPECT_TRUE(held.links > 0 && held.number == named.number) << "the hold lost its list";
  FileHandle run2, writer;
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kRead, run2), 0);
  EXPECT_EQ(LockHandle(run2), kDosSharingViolation) << "the hold lost its lock";
  Close(run2);
  ASSERT_EQ(Open("FILES.BBS", OpenKind::kReadWrite, writer), 0);
  ASSERT_EQ(SetAppending(writer), 0);
  Write(writer, "more\r\n");
  Close(writer);
  CloseHandle(other);
  ASSERT_EQ(RenameFile(Path("TF000001.{$}"), Path("FILES.BBS")), 0);
  EXPECT_EQ(ReadBytes(Path("FILES.BBS")), "new list\r\n");
  bool regular = false;
  uint64_t size = 0;
  ASSERT_EQ(HandleSize(hold, regular, size), 0);
  EXPECT_EQ(size, 16u) << "what was appended while the rename waited";
  Close(hold);
}

TEST_F(FileCallsTest, TheProgramsOwnFileAgainForAppending) {
  FileHandle h;
  ASSERT_EQ(Open("TF000001.{$}", OpenKind::kCreateNew, h), 0);
  Write(h, "entries\r\n");
  Close(h);
  // This kind neither creates nor empties: the nine bytes stay, and "tail" goes after them
  // although the handle is newly opened.
  ASSERT_EQ(Open("TF000001.{$}", OpenKind::kAppendOwn, h), 0);
  Write(h, "tail");
  Close(h);
  EXPECT_EQ(ReadBytes(Path("TF000001.{$}")), "entries\r\ntail");
  EXPECT_EQ(Open("MISSING.{$}", OpenKind::kAppendOwn, h), kDosFileNotFound);
}

}  // namespace
}  // namespace filsift
