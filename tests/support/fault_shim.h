// The fault injector, a library the tests preload into the program. It
// counts the program's calls per operation and fails, or kills the program
// at, one call position. It counts only calls on files below
// FILSIFT_FAULT_DIR (by path, or by a descriptor it saw opened there), so
// that the C library's own files and the standard handles are never counted.
//
// What to do comes in one of two forms:
//   - FILSIFT_FAULT_STATE names a small file holding a `State`, which the
//     test creates and the shim maps, so that the test sets what to fail
//     and reads back what the program did, even after the program ended
//     with _exit or SIGKILL (tests/fault_run.h);
//   - FILSIFT_FAULT="<operation>:<position>[+]:<error>", for a case table:
//     the call at that position of the operation (OpName) fails with the
//     error (its name, such as EIO, or its number); with "+", so does every
//     later call of it. "dirfsync:1+:EIO": every directory flush fails.
#pragma once

#include <cstdint>

namespace filsift::fault {

enum Op : int32_t {
  kOpen,      // open, openat (files)
  kDirOpen,   // open, openat with O_DIRECTORY or on a directory
  kRead,      // read, pread
  kWrite,     // write, pwrite
  kFsync,     // fsync, fdatasync on a file
  kDirFsync,  // fsync, fdatasync on a directory
  kClose,     // close
  kRename,    // rename, renameat, renameat2
  kUnlink,    // unlink, unlinkat
  kFtruncate, // ftruncate
  kFchmod,    // fchmod
  kFchown,    // fchown
  kOpCount
};

inline const char* OpName(int op) {
  static const char* const names[kOpCount] = {"open",  "diropen", "read",   "write",
                                              "fsync", "dirfsync", "close", "rename",
                                              "unlink", "ftruncate", "fchmod", "fchown"};
  return op >= 0 && op < kOpCount ? names[op] : "none";
}

enum Action : uint32_t {
  kFail = 0,        // the call fails with `err` and does nothing (close: the
                    // descriptor is released all the same, as on Linux)
  kKillBefore = 1,  // SIGKILL instead of the call
  kKillAfter = 2,   // SIGKILL right after the call returned
};

constexpr uint32_t kMagic = 0x46534654;  // "FSFT"

struct State {
  uint32_t magic = kMagic;
  int32_t op = -1;        // the operation to act on; -1: only count
  uint32_t nth = 0;       // the call position (1-based) to act at
  int32_t err = 0;        // errno of a failure
  uint32_t persist = 0;   // 1: every call of op from nth on fails
  uint32_t action = kFail;
  uint64_t counts[kOpCount] = {};
  uint32_t fired = 0;     // calls acted on
  int32_t firstFlags = -1;    // its descriptor's open flags (-1: a call by name)
  char firstPath[1024] = {};  // the file of the first call acted on
};

}  // namespace filsift::fault
