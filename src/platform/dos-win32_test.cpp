// The DOS file services on Windows: error codes keep their DOS numbers,
// the attributes are the file's own, a read-only file is not deleted, the
// same file is found by its volume and index, and the replacement takes
// the list's attributes.
#include "platform/win32_internal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "test_support-win32.h"

namespace filsift {
namespace {

using test_support::Exists;
using test_support::ReadBytes;
using test_support::TempDirTest;

TEST(DosErrors, WindowsCodesKeepTheirDosNumbers) {
  struct Case {
    DWORD win32;
    bool creating;
    int dos;
  } cases[] = {
      {ERROR_SUCCESS, false, 0},
      {ERROR_FILE_NOT_FOUND, false, 2},
      {ERROR_PATH_NOT_FOUND, false, 3},
      {ERROR_TOO_MANY_OPEN_FILES, false, 4},
      {ERROR_ACCESS_DENIED, false, 5},
      {ERROR_NOT_ENOUGH_MEMORY, false, 8},
      {ERROR_OUTOFMEMORY, false, 8},
      {ERROR_INVALID_DRIVE, false, 15},
      // Critical errors are 150 plus their number here too, as on a read
      // or a write.
      {ERROR_WRITE_PROTECT, false, 150},
      {ERROR_WRITE_PROTECT, true, 150},
      {ERROR_NOT_READY, false, 152},
      {ERROR_NOT_READY, true, 152},
      {ERROR_GEN_FAILURE, false, 162},
      {ERROR_SHARING_VIOLATION, false, 32},
      {ERROR_LOCK_VIOLATION, false, 33},
      {ERROR_FILE_EXISTS, false, 80},
      // Later codes with a DOS twin take its number.
      {ERROR_ALREADY_EXISTS, false, 80},
      {ERROR_DISK_FULL, true, 39},
      {ERROR_HANDLE_DISK_FULL, true, 39},
      {ERROR_DISK_FULL, false, 31},
      {ERROR_INVALID_NAME, false, 3},
      {ERROR_FILENAME_EXCED_RANGE, false, 3},
      {ERROR_DIRECTORY, false, 3},
      // Anything else beyond DOS's range: general failure.
      {ERROR_INVALID_FLAGS, false, 31},
      {ERROR_NOT_SUPPORTED, false, 50},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosErrorFromWin32(c.win32, c.creating), c.dos) << "Windows error " << c.win32;
}

// The order of checks in RunErrorFromWin32 decides these numbers. The critical range 19 to 31
// comes first, for reads and writes alike: ERROR_CRC is 23, so 150 + (23 - 19) = 154. An invalid
// handle is next, also in both directions. A read then ends as 100 whatever the code, while a
// write gives 101 for a full disk and otherwise the DOS code: access denied stays 5, and a broken
// pipe (109) becomes 31.
TEST(DosErrors, RunTimeErrorNumbersAsOnDos) {
  struct Case {
    DWORD win32;
    bool writing;
    int rte;
  } cases[] = {
      {ERROR_DISK_FULL, true, 101},
      {ERROR_HANDLE_DISK_FULL, true, 101},
      {ERROR_READ_FAULT, false, 161},
      {ERROR_HANDLE_EOF, false, 100},
      {ERROR_ACCESS_DENIED, false, 100},
      {ERROR_INVALID_HANDLE, true, 103},
      {ERROR_INVALID_HANDLE, false, 103},
      // Critical errors: 150 plus their number.
      {ERROR_WRITE_PROTECT, true, 150},
      {ERROR_NOT_READY, true, 152},
      {ERROR_NOT_READY, false, 152},
      {ERROR_CRC, false, 154},
      {ERROR_GEN_FAILURE, true, 162},
      {ERROR_ACCESS_DENIED, true, 5},
      {ERROR_BROKEN_PIPE, true, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunErrorFromWin32(c.win32, c.writing), c.rte)
        << "Windows error " << c.win32 << (c.writing ? " on a write" : " on a read");
}

class DosFilesTest : public TempDirTest {};

TEST_F(DosFilesTest, AttributesAreTheFilesOwn) {
  struct Case {
    const char* name;
    DWORD set;        // attributes given to the file
    unsigned want;    // DOS bits read back
  } cases[] = {
      {"PLAIN.BBS", 0, 0},
      {"RO.BBS", FILE_ATTRIBUTE_READONLY, kAttrReadOnly},
      {"HIDDEN.BBS", FILE_ATTRIBUTE_HIDDEN, kAttrHidden},
      {"SYSTEM.BBS", FILE_ATTRIBUTE_SYSTEM, kAttrSystem},
      {"HIDRO.BBS", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, kAttrHidden | kAttrReadOnly},
  };
  for (const Case& c : cases) {
    std::string path = Make(c.name, "x\r\n", c.set);
    unsigned got = 0xFF;
    EXPECT_EQ(FileAttributesOf(path, got), 0) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(IsReadOnlyFile(path), (c.want & kAttrReadOnly) != 0) << c.name;
  }
  ASSERT_TRUE(CreateDirectoryA(Path("SUB").c_str(), nullptr));
  unsigned got = 0;
  EXPECT_EQ(FileAttributesOf(Path("SUB"), got), 0);
  EXPECT_EQ(got, kAttrDirectory);
  // A device is no file list: it reads as a system file.
  EXPECT_EQ(FileAttributesOf("NUL", got), 0);
  EXPECT_NE(got & kAttrSystem, 0u);
  EXPECT_EQ(FileAttributesOf(Path("MISSING.BBS"), got), kDosFileNotFound);
  EXPECT_EQ(FileAttributesOf(Path("NODIR\\X.BBS"), got), kDosPathNotFound);
}

TEST_F(DosFilesTest, DeleteRefusesAReadOnlyFile) {
  std::string ro = Make("RO.TXT", "keep", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(DeleteNamedFile(ro), kDosAccessDenied);
  EXPECT_EQ(ReadBytes(ro), "keep");
  std::string plain = Make("PLAIN.TXT", "");
  EXPECT_EQ(DeleteNamedFile(plain), 0);
  EXPECT_FALSE(Exists(plain));
  EXPECT_EQ(DeleteNamedFile(plain), kDosFileNotFound);
  EXPECT_EQ(DeleteNamedFile(Path("NODIR\\X.TXT")), kDosPathNotFound);
}

TEST_F(DosFilesTest, SizeOfRegularFilesOnly) {
  EXPECT_EQ(RegularFileSize(Make("FIVE.TXT", "12345")), 5);
  EXPECT_EQ(RegularFileSize(Make("EMPTY.TXT", "")), 0);
  EXPECT_EQ(RegularFileSize(Make("HID.TXT", "abc", FILE_ATTRIBUTE_HIDDEN)), 3);
  ASSERT_TRUE(CreateDirectoryA(Path("SUB").c_str(), nullptr));
  EXPECT_EQ(RegularFileSize(Path("SUB")), -1);
  EXPECT_EQ(RegularFileSize(Path("MISSING.TXT")), -1);
  EXPECT_EQ(RegularFileSize("NUL"), -1);
}

TEST_F(DosFilesTest, SameFileByVolumeAndIndex) {
  std::string a = Make("LIST.BBS", "x");
  std::string b = Make("OTHER.BBS", "x");
  EXPECT_TRUE(SameExistingFile(a, a));
  EXPECT_FALSE(SameExistingFile(a, b));
  EXPECT_FALSE(SameExistingFile(a, Path("MISSING.BBS")));
  // A hard link is the same file under another name.
  if (CreateHardLinkA(Path("LINK.BBS").c_str(), a.c_str(), nullptr)) {
    EXPECT_TRUE(SameExistingFile(a, Path("LINK.BBS")));
  }
}

TEST_F(DosFilesTest, ReplacementTakesTheListsPlaceAndAttributes) {
  std::string list = Make("FILES.BBS", "old\r\n", FILE_ATTRIBUTE_HIDDEN);
  std::string temp = Make("TF000001.{$}", "new\r\n");
  EXPECT_EQ(PrepareReplacement(temp, list), 0);
  EXPECT_EQ(RenameFile(temp, list), 0);
  EXPECT_FALSE(Exists(temp));
  EXPECT_EQ(ReadBytes(list), "new\r\n");
  unsigned got = 0;
  EXPECT_EQ(FileAttributesOf(list, got), 0);
  EXPECT_EQ(got & kAttrHidden, kAttrHidden);
  EXPECT_EQ(SyncDirectoryOf(list), 0);
  // The temporary file gone: nothing replaces the list.
  EXPECT_NE(PrepareReplacement(temp, list), 0);
  EXPECT_NE(RenameFile(temp, list), 0);
  EXPECT_EQ(ReadBytes(list), "new\r\n");
}

// The name is examined as text alone, so the drives need not exist. A network name has a backslash
// where the colon would be and gives "0".
TEST(DosDrive, TheDriveIsTheFirstLetterOfTheFullName) {
  EXPECT_EQ(MountPointOf("C:\\BBS\\NODESC.TXT"), "C");
  EXPECT_EQ(MountPointOf("Z:\\TMP\\TF004711.{$}"), "Z");
  EXPECT_EQ(MountPointOf("\\\\SERVER\\SHARE\\X"), "0");
}

}  // namespace
}  // namespace filsift
