// The system calls that text files are built on, one small function each,
// with DOS error codes and run-time error numbers. Used by the file layer
// only: the rest of the program works with TextFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace filsift {

struct FileHandleAccess {
  static intptr_t Get(const FileHandle& h) { return h.value_; }
  static void Set(FileHandle& h, intptr_t value) { h.value_ = value; }
  static void Clear(FileHandle& h) { h.value_ = FileHandle::kNone; }
};

enum class OpenKind {
  kRead,        // reading
  kRewrite,     // create, or empty an existing file
  kCreateNew,   // a new file of the program's own; an existing name or a link fails with 80
  kRewriteOwn,  // empty the program's own file again; a link is not followed
  kReadWrite,   // an existing file, for reading its end and appending
  kAppendOwn,   // the program's own file again, for appending; a link is not followed
};

// Opens the named file; never blocks on a FIFO or device, never takes a
// terminal. 0 or a DOS error code.
int OpenHandle(const std::string& name, OpenKind kind, FileHandle& h);
// The process's standard output; false when it is closed.
bool StdOutHandle(FileHandle& h);

// What a read or write returns when a signal came before it moved a byte
// (or, writing, when the file took nothing for a while): the caller acts
// on a break, if one was recorded, and calls again.
inline constexpr int kCallInterrupted = -1;

// Reads at most `size` bytes at the file position; `got` is 0 at the end.
// 0, kCallInterrupted or a run-time error number.
int ReadHandle(const FileHandle& h, char* buffer, size_t size, size_t& got);
// The same at a given offset, the file position untouched.
int ReadHandleAt(const FileHandle& h, char* buffer, size_t size, uint64_t offset, size_t& got);
// Writes some of the bytes, at least one (`written`). 0, kCallInterrupted
// or a run-time error number.
int WriteHandleOnce(const FileHandle& h, const char* data, size_t size, size_t& written);
// Flushes the file to stable storage (where the file can be). 0 or a
// run-time error number.
int SyncHandle(const FileHandle& h);
// Starts writing the file's dirty pages to stable storage without waiting
// for them (Linux), so that the closing flush has little left to wait for.
// Nothing elsewhere.
void StartWriteBack(const FileHandle& h);
// Tells the system that the file's bytes in [offset, offset + size) will not
// be read again: their cached pages may go now rather than all at once when
// the file is freed. Only a hint; nothing read or written changes.
void ForgetCachedPages(const FileHandle& h, uint64_t offset, uint64_t size);
// Releases the handle, also when closing fails. 0 or a run-time error number.
int CloseFileHandle(FileHandle& h, bool writing);
// Size of an open file and whether it is a regular file.
int HandleSize(const FileHandle& h, bool& regular, uint64_t& size);
// Cuts the file at `size`.
int TruncateHandle(const FileHandle& h, uint64_t size);
// From here on every write goes to the end of the file.
int SetAppending(const FileHandle& h);
// Cuts the file to `size` bytes, writes `tail` after them and flushes it to
// stable storage, whatever the handle's access was (the program's own
// handles on a file it appends to may only append). 0 or a run-time error
// number.
int CutAndFlush(const FileHandle& h, uint64_t size, const char* tail, size_t tailSize);
// Gives the file the owner and group (where allowed) and the permission
// bits of the file `model` names; nothing when `model` names nothing. 0 or
// a DOS error code.
int TakeOwnerAndModeOf(const FileHandle& h, const std::string& model);

// A second handle on the same open file (not passed on to a child program).
// 0 or a run-time error number.
int DuplicateFileHandle(const FileHandle& h, FileHandle& copy);
// Asks once, without waiting, for the lock that writers who cooperate take on
// the whole file (DOS: locking the file's region, INT 21h 5Ch). 0 when it is
// had; 32 (sharing violation) while another program holds it; another DOS
// code when the file system keeps no such locks.
int LockHandle(const FileHandle& h);

// Which file a handle or a name stands for: its device and file number, and
// how many names it has (0 once it was deleted).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t number = 0;
  uint64_t links = 0;
  uint64_t size = 0;
  // When its text last changed, in the system's own units (the time of
  // the last write: POSIX in nanoseconds, Windows in 100 ns steps): only
  // compared with an earlier reading. (Not the POSIX change time, which
  // a rename over the file, a chmod or a new link move too.)
  uint64_t changed = 0;
};
int HandleIdentity(const FileHandle& h, FileIdentity& id);
// 0 or a DOS error code (2 when the name names nothing).
int NameIdentity(const std::string& name, FileIdentity& id);

}  // namespace filsift
