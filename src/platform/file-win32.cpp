// The file calls of the text files, over Win32 handles.
#include "platform/win32_internal.h"

#include <aclapi.h>

#include "platform/file_calls.h"

#include "platform/dos.h"

#include <set>

namespace filsift {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writing, and reading the attributes: a hold on the file (a duplicate of
// the handle, with its access) asks for its size and identity.
constexpr DWORD kWriteAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
// Every write goes to the end of the file.
constexpr DWORD kAppendAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// The lock that cooperating runs take: one byte at the far end of the
// file's range. A program that locks the whole file (as DOS software locks
// its region) meets it; a writer that takes no lock is never stopped by it,
// nor is this run's own second open of the file.
constexpr uint64_t kLockOffset = 0x7FFFFFFFFFFFFFFEull;

// A file the layer opened. The FileHandle holds the address of its entry,
// so that a file whose Windows handle had to be given up when it was
// replaced (GiveUpOpenFilesOf) stays its holder's, with what was known of
// it then, and can be opened again with the same access and lock
// (TakeBackOpenFilesOf) when the replacement was refused after all.
struct OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD access = 0;
  bool locked = false;  // holds the run's lock (LockHandle)
  bool givenUp = false;
  uint64_t size = 0;      // when given up
  uint64_t position = 0;  // when given up
  FileIdentity identity;
};

// Every entry but standard output's, which is never given up.
std::set<OpenFile*>& OpenFiles() {
  static std::set<OpenFile*> files;
  return files;
}

OpenFile stdOut;

OpenFile& Entry(const FileHandle& h) { return *reinterpret_cast<OpenFile*>(FileHandleAccess::Get(h)); }

HANDLE Handle(const FileHandle& h) {
  const OpenFile& f = Entry(h);
  return f.givenUp ? INVALID_HANDLE_VALUE : f.handle;
}

bool GivenUp(const FileHandle& h) { return Entry(h).givenUp; }

void SetHandle(FileHandle& h, HANDLE handle, DWORD access) {
  auto* f = new OpenFile;
  f->handle = handle;
  f->access = access;
  OpenFiles().insert(f);
  FileHandleAccess::Set(h, reinterpret_cast<intptr_t>(f));
}

// Empties an open file.
bool Truncate(HANDLE h) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

// Opens for writing and empties: OPEN_ALWAYS and a cut rather than
// CREATE_ALWAYS, which refuses an existing hidden or system file.
HANDLE OpenEmptied(const std::string& name, DWORD flags) {
  HANDLE h = CreateFileW(SystemName(name).c_str(), kWriteAccess, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  if (!Truncate(h)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

int OpenHandle(const std::string& name, OpenKind kind, FileHandle& h) {
  std::wstring wide = SystemName(name);
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD access = kWriteAccess;
  bool creating = kind != OpenKind::kRead;
  switch (kind) {
    case OpenKind::kRead:
      // Others may go on appending to the list while it is read.
      access = GENERIC_READ;
      handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case OpenKind::kRewrite:
      // An existing read-only file is refused with 5 by the system.
      if (IsReadOnlyFile(name)) return kDosAccessDenied;
      handle = OpenEmptied(name, 0);
      break;
    case OpenKind::kCreateNew:
      // Exclusive: an existing name, a link included, fails with 80.
      handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      break;
    case OpenKind::kRewriteOwn:
      // The program's own file; a link put in its place is opened as the
      // link itself, never followed.
      handle = OpenEmptied(name, FILE_FLAG_OPEN_REPARSE_POINT);
      break;
    case OpenKind::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case OpenKind::kAppendOwn:
      // The program's own file again: append access alone, so that every
      // write goes to its end; a link put in its place is the link itself.
      access = kAppendAccess;
      handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError(), creating);
  // A device (NUL, CON, a serial port) or a pipe is no list file; only the
  // probe of the input asks for one and refuses it there.
  SetHandle(h, handle, access);
  return kDosOk;
}

int ProbeOpen(const std::string& name) {
  HANDLE h = CreateFileW(SystemName(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // A device is no file list whatever its open says (CON without a
    // console fails with 6, a missing port with 2): 5, as every device.
    if (IsDosDeviceName(name)) return kDosAccessDenied;
    return DosErrorFromWin32(err, false);
  }
  DWORD type = GetFileType(h);
  // Opened for reading only, to see that it can be.
  (void)CloseHandle(h);
  // A device or a pipe is no file list: access denied, as for DOS's
  // character devices.
  if (type != FILE_TYPE_DISK) return kDosAccessDenied;
  return kDosOk;
}

bool StdOutHandle(FileHandle& h) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  stdOut.handle = out;
  FileHandleAccess::Set(h, reinterpret_cast<intptr_t>(&stdOut));
  return true;
}

int ReadHandle(const FileHandle& h, char* buffer, size_t size, size_t& got) {
  got = 0;
  if (GivenUp(h)) return 0;  // the file as it stood when it was replaced: read to its end
  DWORD n = 0;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(Handle(h), buffer, want, &n, nullptr)) {
    DWORD err = GetLastError();
    // The writer of a pipe has closed it: the end of the text.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    return RunErrorFromWin32(err, false);
  }
  got = n;
  return 0;
}

int ReadHandleAt(const FileHandle& h, char* buffer, size_t size, uint64_t offset, size_t& got) {
  got = 0;
  if (GivenUp(h)) return 0;
  HANDLE handle = Handle(h);
  // A read at an offset moves the file position of a synchronous handle;
  // it is put back, so that the sequential reads go on where they were.
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(handle, zero, &here, FILE_CURRENT)) return RunErrorFromWin32(GetLastError(), false);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  BOOL ok = ReadFile(handle, buffer, want, &n, &at);
  DWORD err = ok ? ERROR_SUCCESS : GetLastError();
  if (!SetFilePointerEx(handle, here, nullptr, FILE_BEGIN)) return RunErrorFromWin32(GetLastError(), false);
  if (!ok && err != ERROR_HANDLE_EOF) return RunErrorFromWin32(err, false);
  got = ok ? n : 0;
  return 0;
}

int WriteHandleOnce(const FileHandle& h, const char* data, size_t size, size_t& written) {
  written = 0;
  if (GivenUp(h)) return kRteNotOpen;
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!WriteFile(Handle(h), data, want, &n, nullptr)) return RunErrorFromWin32(GetLastError(), true);
  // A write that takes nothing (a full disk answered without an error)
  // would never end.
  if (n == 0) return kRteDiskWrite;
  written = n;
  return 0;
}

int SyncHandle(const FileHandle& h) {
  if (GivenUp(h)) return 0;
  HANDLE handle = Handle(h);
  // Only a disk file can be flushed to stable storage; a console or a pipe
  // has nothing to wait for.
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  if (!FlushFileBuffers(handle)) return RunErrorFromWin32(GetLastError(), true);
  return 0;
}

void StartWriteBack(const FileHandle& h) {
  // Windows has no call that starts the write-back without waiting for it:
  // the closing flush writes all of it.
  (void)h;
}

void ForgetCachedPages(const FileHandle& h, uint64_t offset, uint64_t size) {
  // The cache manager takes no such hint for a file opened for buffered
  // reading.
  (void)h;
  (void)offset;
  (void)size;
}

int CloseFileHandle(FileHandle& h, bool writing) {
  OpenFile* f = &Entry(h);
  FileHandleAccess::Clear(h);
  if (f == &stdOut) return 0;
  OpenFiles().erase(f);
  bool givenUp = f->givenUp;
  HANDLE handle = f->handle;
  delete f;
  if (givenUp) return 0;
  if (!CloseHandle(handle)) return RunErrorFromWin32(GetLastError(), writing);
  return 0;
}

int HandleSize(const FileHandle& h, bool& regular, uint64_t& size) {
  HANDLE handle = Handle(h);
  regular = false;
  size = 0;
  if (GivenUp(h)) {
    regular = true;
    size = Entry(h).size;
    return 0;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return RunErrorFromWin32(GetLastError(), false);
  regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return 0;
}

int TruncateHandle(const FileHandle& h, uint64_t size) {
  if (GivenUp(h)) return kRteNotOpen;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(Handle(h), at, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(h)))
    return RunErrorFromWin32(GetLastError(), true);
  return 0;
}

int SetAppending(const FileHandle& h) {
  // Windows keeps no append mode on an open handle; the handle is opened
  // again with append access alone, so that every write goes to the end of
  // the file, also past what others append meanwhile.
  if (GivenUp(h)) return kRteNotOpen;
  HANDLE old = Handle(h);
  HANDLE again = ReOpenFile(old, kAppendAccess, kShareAll, 0);
  if (again == INVALID_HANDLE_VALUE) return RunErrorFromWin32(GetLastError(), true);
  (void)CloseHandle(old);  // nothing was written through it since it was opened
  Entry(h).handle = again;
  Entry(h).access = kAppendAccess;
  return 0;
}

int CutAndFlush(const FileHandle& h, uint64_t size, const char* tail, size_t tailSize) {
  if (GivenUp(h)) return kRteNotOpen;
  // A handle of its own on the same file that may write anywhere: the
  // program's own handle on a file it appends to has append access only.
  HANDLE w = ReOpenFile(Handle(h), GENERIC_WRITE, kShareAll, 0);
  if (w == INVALID_HANDLE_VALUE) return RunErrorFromWin32(GetLastError(), true);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  DWORD err = ERROR_SUCCESS;
  if (!SetFilePointerEx(w, at, nullptr, FILE_BEGIN) || !SetEndOfFile(w)) err = GetLastError();
  while (err == ERROR_SUCCESS && tailSize > 0) {
    DWORD n = 0;
    if (!WriteFile(w, tail, static_cast<DWORD>(tailSize), &n, nullptr)) err = GetLastError();
    else if (n == 0) err = ERROR_DISK_FULL;
    tail += n;
    tailSize -= n;
  }
  if (err == ERROR_SUCCESS && !FlushFileBuffers(w)) err = GetLastError();
  (void)CloseHandle(w);  // flushed above, or the failure is reported below
  return err == ERROR_SUCCESS ? 0 : RunErrorFromWin32(err, true);
}

int TakeOwnerAndModeOf(const FileHandle& h, const std::string& model) {
  // Windows keeps who may do what with a file in its ACL, as POSIX keeps
  // it in the mode: the new list takes the list's, and its owner and group
  // where the runner may set them (as POSIX keeps owner and group). The
  // list's attributes (hidden, system) are given when the file takes its
  // place (PrepareReplacement), so that the check of the temporary file
  // before does not take them for its own.
  if (GivenUp(h)) return 0;
  HANDLE from = CreateFileW(SystemName(model).c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (from == INVALID_HANDLE_VALUE) return 0;  // names nothing: nothing to take
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  DWORD err = GetSecurityInfo(from, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, &group, &dacl, nullptr, &sd);
  (void)CloseHandle(from);  // opened to read its security only
  // A file system that keeps no security (FAT): nothing to keep.
  if (err != ERROR_SUCCESS) return 0;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL unused = nullptr;
  (void)GetSecurityDescriptorControl(sd, &control, &revision);
  (void)GetSecurityDescriptorDacl(sd, &present, &unused, &defaulted);
  err = ERROR_SUCCESS;
  HANDLE to = ReOpenFile(Handle(h), READ_CONTROL | WRITE_DAC | WRITE_OWNER, kShareAll, 0);
  if (to == INVALID_HANDLE_VALUE) to = ReOpenFile(Handle(h), READ_CONTROL | WRITE_DAC, kShareAll, 0);
  if (to == INVALID_HANDLE_VALUE) err = GetLastError();
  if (to != INVALID_HANDLE_VALUE && present) {
    // The list's own entries, and what it inherits from the directory as
    // it did (or not, when its ACL was protected).
    SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                                                  ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                  : UNPROTECTED_DACL_SECURITY_INFORMATION);
    err = SetSecurityInfo(to, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
  }
  if (to != INVALID_HANDLE_VALUE) {
    // Another owner needs a privilege the runner may lack: then the file
    // stays the runner's, as POSIX leaves an owner that cannot be given.
    if (owner != nullptr)
      (void)SetSecurityInfo(to, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
    if (group != nullptr)
      (void)SetSecurityInfo(to, SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, nullptr, group, nullptr, nullptr);
    (void)CloseHandle(to);  // a handle for the security only: nothing written through it
  }
  (void)LocalFree(sd);
  if (err == ERROR_SUCCESS || err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return 0;
  return DosErrorFromWin32(err, false);
}

int DuplicateFileHandle(const FileHandle& h, FileHandle& copy) {
  if (GivenUp(h)) {
    SetHandle(copy, INVALID_HANDLE_VALUE, 0);
    Entry(copy) = Entry(h);
    return 0;
  }
  HANDLE self = GetCurrentProcess();
  HANDLE dup = INVALID_HANDLE_VALUE;
  // The same open file, its position and its lock; not inheritable, so no
  // child program gets it.
  if (!DuplicateHandle(self, Handle(h), self, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return DosErrorFromWin32(GetLastError(), false);  // 4: too many open files
  SetHandle(copy, dup, Entry(h).access);
  Entry(copy).locked = Entry(h).locked;
  return 0;
}

namespace {

bool LockByte(HANDLE h) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

int LockHandle(const FileHandle& h) {
  if (GivenUp(h)) return 0;  // nobody can open the replaced file any more
  if (LockByte(Handle(h))) {
    Entry(h).locked = true;
    return 0;
  }
  DWORD err = GetLastError();
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_SHARING_VIOLATION || err == ERROR_IO_PENDING)
    return kDosSharingViolation;
  return DosErrorFromWin32(err, false);
}

namespace {

void IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info, FileIdentity& id) {
  id.device = info.dwVolumeSerialNumber;
  id.number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.links = info.nNumberOfLinks;
  id.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  id.changed = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
}

// The identity of an open file; a file that is deleted but still open (its
// deletion pending) has no name left.
bool IdentityOf(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  IdentityFrom(info, id);
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending)
    id.links = 0;
  return true;
}

}  // namespace

int HandleIdentity(const FileHandle& h, FileIdentity& id) {
  if (GivenUp(h)) {
    id = Entry(h).identity;
    return 0;
  }
  if (!IdentityOf(Handle(h), id)) return RunErrorFromWin32(GetLastError(), false);
  return 0;
}

int NameIdentity(const std::string& name, FileIdentity& id) {
  HANDLE h = CreateFileW(SystemName(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return DosErrorFromWin32(GetLastError(), false);
  bool ok = IdentityOf(h, id);
  DWORD err = ok ? ERROR_SUCCESS : GetLastError();
  (void)CloseHandle(h);  // opened for its attributes only
  return ok ? 0 : DosErrorFromWin32(err, false);
}

void GiveUpOpenFilesOf(const std::string& name) {
  FileIdentity target;
  if (NameIdentity(name, target) != kDosOk) return;
  for (OpenFile* f : OpenFiles()) {
    if (f->givenUp) continue;
    FileIdentity id;
    if (!IdentityOf(f->handle, id) || id.device != target.device || id.number != target.number) continue;
    LARGE_INTEGER size{}, zero{}, here{};
    f->size = GetFileSizeEx(f->handle, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    f->position = SetFilePointerEx(f->handle, zero, &here, FILE_CURRENT) ? static_cast<uint64_t>(here.QuadPart) : 0;
    id.links = 0;  // replaced: no name names it any more
    f->identity = id;
    (void)CloseHandle(f->handle);  // only read from, or already flushed and closed by its writer
    f->handle = INVALID_HANDLE_VALUE;
    f->givenUp = true;
  }
}

void TakeBackOpenFilesOf(const std::string& name) {
  FileIdentity target;
  if (NameIdentity(name, target) != kDosOk) return;
  for (OpenFile* f : OpenFiles()) {
    if (!f->givenUp || f->identity.device != target.device || f->identity.number != target.number) continue;
    HANDLE h = CreateFileW(SystemName(name).c_str(), f->access, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    // The name may have come to name another file since it was looked at.
    FileIdentity id;
    if (!IdentityOf(h, id) || id.device != target.device || id.number != target.number) {
      (void)CloseHandle(h);  // opened to be looked at only
      continue;
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(f->position);
    (void)SetFilePointerEx(h, at, nullptr, FILE_BEGIN);  // where its holder left it; a hold reads at offsets
    // Another program may have taken the lock while it was let go; the
    // file is watched all the same.
    if (f->locked && !LockByte(h)) f->locked = false;
    f->handle = h;
    f->givenUp = false;
  }
}

}  // namespace filsift
