// DOS file services over Win32, where they are nearly native: the error
// codes keep their DOS numbers and the attributes are the file's own.
#include "platform/win32_internal.h"

#include "platform/dos.h"

#include <string>
#include <vector>

namespace filsift {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileRenameInfoEx (Windows 10, version 1607), which the headers name only
// for a newer target version than the one built for.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A critical error (write-protected, unknown unit, not ready, ..., general
// failure): DOS's critical-error handler got these, as numbers 0 to 12.
bool IsCriticalError(DWORD err) { return err >= ERROR_WRITE_PROTECT && err <= ERROR_GEN_FAILURE; }
int CriticalErrorNumber(DWORD err) { return kRteWriteProtected + static_cast<int>(err - ERROR_WRITE_PROTECT); }

// The attributes of a name; INVALID_FILE_ATTRIBUTES with the last error set
// when there is no such file.
DWORD AttributesOf(const std::string& name) { return GetFileAttributesW(SystemName(name).c_str()); }

// Opens the named file or directory (FILE_FLAG_BACKUP_SEMANTICS in
// `flags`) for `access`, shared with everyone.
HANDLE OpenNamed(const std::string& name, DWORD access, DWORD flags) {
  return CreateFileW(SystemName(name).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A disk file or directory: anything else (a device such as NUL, CON or
// COM1, a pipe) is no file list.
bool IsDeviceName(const std::string& name) {
  if (IsDosDeviceName(name)) return true;
  HANDLE h = OpenNamed(name, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(h);
  CloseHandle(h);
  return type != FILE_TYPE_DISK;
}

// Writing to the file is refused, as POSIX's access(W_OK) would refuse it:
// the file's ACL denies it (5), or its volume is read-only, which Windows
// says in the volume's flags and a write-protected or read-only medium by
// refusing (19). Nothing is written: the file is opened for writing its
// data and closed again.
bool WritingRefused(const std::string& name) {
  HANDLE h = OpenNamed(name, FILE_READ_ATTRIBUTES, 0);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD flags = 0;
    bool readOnlyVolume =
        GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME) != 0;
    (void)CloseHandle(h);  // opened for the volume's flags only
    if (readOnlyVolume) return true;
  }
  h = OpenNamed(name, FILE_WRITE_DATA, 0);
  if (h != INVALID_HANDLE_VALUE) {
    (void)CloseHandle(h);  // opened to be looked at only: nothing written
    return false;
  }
  DWORD err = GetLastError();
  return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT;
}

}  // namespace

int DosErrorFromWin32(DWORD err, bool creating) {
  // A critical error is 150 plus its number wherever it arises (a probe, a
  // create, a read or a write), as with DOS's critical-error handler
  // answering "fail".
  if (IsCriticalError(err)) return CriticalErrorNumber(err);
  switch (err) {
    case ERROR_SUCCESS:
      return kDosOk;
    case ERROR_DISK_FULL:  // 112: the handle form (39) is DOS's
    case ERROR_HANDLE_DISK_FULL:
      return creating ? kDosDiskFull : kDosGeneralFailure;
    case ERROR_ALREADY_EXISTS:  // 183: the create form (80) is DOS's
      return kDosFileExists;
    case ERROR_INVALID_NAME:         // 123
    case ERROR_BAD_PATHNAME:         // 161
    case ERROR_FILENAME_EXCED_RANGE: // 206
    case ERROR_DIRECTORY:            // 267
    case ERROR_BAD_NETPATH:          // 53
    case ERROR_BAD_NET_NAME:         // 67
      return kDosPathNotFound;
    case ERROR_OUTOFMEMORY:  // 14
      return kDosNoMemory;
    case ERROR_SHARING_BUFFER_EXCEEDED:  // 36
      return kDosSharingViolation;
    case ERROR_CANT_ACCESS_FILE:   // 1920
    case ERROR_CANT_RESOLVE_FILENAME:  // 1921
      return kDosAccessDenied;
    default:
      // DOS's own range keeps its numbers.
      return err <= 88 ? static_cast<int>(err) : kDosGeneralFailure;
  }
}

int RunErrorFromWin32(DWORD err, bool writing) {
  // A critical error (write-protected, not ready, CRC, ..., general failure)
  // is 150 plus its number, as on DOS; a full disk on a write 101.
  if (IsCriticalError(err)) return CriticalErrorNumber(err);
  if (err == ERROR_INVALID_HANDLE) return kRteNotOpen;
  if (!writing) return kRteDiskRead;
  if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) return kRteDiskWrite;
  return DosErrorFromWin32(err, false);
}

bool IsReadOnlyFile(const std::string& name) {
  DWORD a = AttributesOf(name);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (a & FILE_ATTRIBUTE_READONLY) return true;
  return (a & FILE_ATTRIBUTE_DIRECTORY) == 0 && !IsDeviceName(name) && WritingRefused(name);
}

int FileAttributesOf(const std::string& name, unsigned& attributes) {
  attributes = 0;
  DWORD a = AttributesOf(name);
  if (a == INVALID_FILE_ATTRIBUTES) return DosErrorFromWin32(GetLastError(), false);
  if (a & FILE_ATTRIBUTE_READONLY) attributes |= kAttrReadOnly;
  if (a & FILE_ATTRIBUTE_HIDDEN) attributes |= kAttrHidden;
  if (a & FILE_ATTRIBUTE_SYSTEM) attributes |= kAttrSystem;
  if (a & FILE_ATTRIBUTE_DIRECTORY) attributes |= kAttrDirectory;
  // A device (NUL, CON, COM1, ...) is what DOS called a character device:
  // no file list, refused like a system file.
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsDeviceName(name)) attributes |= kAttrSystem;
  // A file that cannot be written is read-only, as on POSIX: a read-only
  // volume or an ACL that denies writing stop the run at the probe.
  if ((attributes & (kAttrReadOnly | kAttrSystem | kAttrDirectory)) == 0 && WritingRefused(name))
    attributes |= kAttrReadOnly;
  return kDosOk;
}

int DeleteNamedFile(const std::string& name) {
  // A read-only file is refused with 5 by the system itself, as on DOS.
  if (!DeleteFileW(SystemName(name).c_str())) return DosErrorFromWin32(GetLastError(), false);
  return kDosOk;
}

int DeleteOwnFile(const std::string& name) { return DeleteNamedFile(name); }

namespace {

// Renames the open file over `to` with POSIX semantics (Windows 10 and
// later on NTFS): the name changes even while others hold the old `to`
// open (shared for deletion, as this program and most opens do), and they
// go on reading the old file. False with the error where the system or the
// file system does not know this rename.
bool RenameOverOpenFile(HANDLE h, const std::string& to, DWORD& err) {
  std::wstring target = SystemName(to);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  target.copy(info->FileName, target.size());
  info->FileName[target.size()] = L'\0';
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
  if (SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) return true;
  err = GetLastError();
  return false;
}

// What a rename that an open file keeps from replacing its target fails
// with: access denied, or a sharing violation.
bool IsRefusal(DWORD err) { return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION; }

// The named file is open, by a handle that an open with this access and
// this sharing would conflict with.
bool OpenAgainst(const std::string& name, DWORD access, DWORD share) {
  HANDLE h = CreateFileW(SystemName(name).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  (void)CloseHandle(h);  // opened to be looked at only
  return false;
}

}  // namespace

int ExchangeFiles(const std::string& from, const std::string& to, bool& exchanged) {
  exchanged = false;
  return RenameFile(from, to);
}

int RenameFile(const std::string& from, const std::string& to) {
  // The list may be held open by this run (and by others) while it is
  // replaced: MoveFileEx refuses to replace an open file with 5, the POSIX
  // rename does not. Where the latter is unknown (an older Windows, FAT),
  // MoveFileEx, written through.
  // Another program that has the list open (an indexer, a virus scanner)
  // keeps it from being replaced for as long as it has it open (the POSIX
  // rename only when it does not share the list for deletion): that is a
  // sharing violation, 32, after which the rename may be asked for again.
  // Opened for writing as well, so that the renamed file can be flushed.
  HANDLE h = OpenNamed(from, DELETE | GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError(), false);
  DWORD err = ERROR_SUCCESS;
  if (RenameOverOpenFile(h, to, err)) {
    // This rename is not written through as MoveFileEx's is: the file's
    // flush commits it (with the file system's journal) before the list is
    // taken as replaced. A failing flush is a failure, as for the data.
    if (!FlushFileBuffers(h)) err = GetLastError();
    (void)CloseHandle(h);  // flushed, or the failure is reported below
    return err == ERROR_SUCCESS ? kDosOk : RunErrorFromWin32(err, true);
  }
  (void)CloseHandle(h);  // a handle for the rename only: nothing written through it
  // This run's own handles share the list for deletion: one that does not
  // is another program's.
  if (IsRefusal(err) && OpenAgainst(to, DELETE, kShareAll)) return kDosSharingViolation;
  if (err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION &&
      err != ERROR_CALL_NOT_IMPLEMENTED)
    return DosErrorFromWin32(err, false);
  constexpr DWORD kWriteThrough = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  std::wstring wideFrom = SystemName(from), wideTo = SystemName(to);
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), kWriteThrough)) return kDosOk;
  err = GetLastError();
  if (!IsRefusal(err)) return DosErrorFromWin32(err, false);
  // Refused while the file is open, by this run too: its own holds on the
  // old list let go of it (they keep what they knew of it), and the rename
  // is asked for again.
  GiveUpOpenFilesOf(to);
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), kWriteThrough)) return kDosOk;
  err = GetLastError();
  // Refused still. With this run's handles let go, a handle that still has
  // the list open is another program's. The holds take the list back
  // either way: they must go on watching it (its length, its name, its
  // lock) for a rename asked for again, and for the report.
  bool elsewhere = IsRefusal(err) && OpenAgainst(to, GENERIC_READ, 0);
  TakeBackOpenFilesOf(to);
  return elsewhere ? kDosSharingViolation : DosErrorFromWin32(err, false);
}

int64_t RegularFileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(SystemName(name).c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return -1;
  if (IsDeviceName(name)) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool CurrentDirectory(std::string& dir) {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return false;
  std::wstring buf(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return false;
  buf.resize(got);
  // Without its final backslash, except at the root ("C:\").
  if (buf.size() > 3 && buf.back() == L'\\') buf.pop_back();
  // A directory whose name the code page cannot spell is none the program
  // can name: a name under it would name another file.
  std::string text;
  if (!NarrowText(buf, text)) return false;
  dir = text;
  return true;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = OpenNamed(name, 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!identify(a, ia) || !identify(b, ib)) return false;
  // The volume serial number and the file index name one file (a hard link,
  // a second spelling through a junction or a mapped drive).
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool NamesStandardOutput(const std::string& name) {
  BY_HANDLE_FILE_INFORMATION out, named;
  HANDLE std = GetStdHandle(STD_OUTPUT_HANDLE);
  // Devices and pipes are refused as outputs anyway.
  if (std == nullptr || std == INVALID_HANDLE_VALUE || GetFileType(std) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(std, &out))
    return false;
  HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &named) != 0;
  CloseHandle(h);  // opened for its identity only
  return ok && out.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         out.nFileIndexHigh == named.nFileIndexHigh && out.nFileIndexLow == named.nFileIndexLow;
}

std::string ResolveLinkTarget(const std::string& name) {
  DWORD a = AttributesOf(name);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
  HANDLE h = OpenNamed(name, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return name;
  std::wstring buf(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return name;
  buf.resize(n);
  // "\\?\C:\..." names the same file as "C:\..."; a long one keeps the
  // prefix, which the calls take as it stands.
  if (buf.compare(0, 4, L"\\\\?\\") == 0 && buf.size() > 6 && buf[5] == L':' && buf.size() - 4 < MAX_PATH - 12)
    buf.erase(0, 4);
  std::string target;
  if (!NarrowText(buf, target)) return name;
  return target;
}

std::string MountPointOf(const std::string& name) {
  // The drive letter, the first character of the full name (after the
  // \\?\ of a long one).
  std::string plain = name.rfind("\\\\?\\", 0) == 0 ? name.substr(4) : name;
  if (plain.size() >= 2 && plain[1] == ':') return plain.substr(0, 1);
  return "0";
}

int SyncDirectoryOf(const std::string&) {
  // The replacement is flushed with the renamed file, or written through
  // (MOVEFILE_WRITE_THROUGH); a directory has no flush of its own here.
  return 0;
}

namespace {

// The attributes a list keeps when it is replaced, as FILE_ATTRIBUTE_NORMAL
// when it has none of them.
DWORD KeptAttributes(DWORD a) {
  DWORD keep = a & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

int PrepareReplacement(const std::string& temp, const std::string& model) {
  // The temporary file takes the list's attributes (archive, hidden,
  // system), as the list's own would be kept by an edit in place. Its text
  // reached the disk when it was closed; what it has already needs nothing.
  DWORD a = AttributesOf(model);
  DWORD have = AttributesOf(temp);
  if (a == INVALID_FILE_ATTRIBUTES || (have != INVALID_FILE_ATTRIBUTES && KeptAttributes(have) == KeptAttributes(a)))
    return 0;
  DWORD keep = KeptAttributes(a);
  if (!SetFileAttributesW(SystemName(temp).c_str(), keep)) return DosErrorFromWin32(GetLastError(), false);
  // Flushed before it takes the list's place: the replacement never shows
  // a list whose attributes are not yet on the disk.
  HANDLE h = OpenNamed(temp, GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError(), false);
  if (!FlushFileBuffers(h)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return RunErrorFromWin32(err, true);
  }
  CloseHandle(h);
  return 0;
}

}  // namespace filsift
