// The fault injector, a library the tests preload into the program. It
// counts the program's calls per operation and, by the rules of its plan,
// fails a call, kills the program at it, or does what another program would
// do at that moment. It counts only calls on files below FILSIFT_FAULT_DIR
// (by path, or by a descriptor it saw opened there), so that the C
// library's own files and the standard handles are never counted.
//
// The plan comes in one of two forms:
//   - FILSIFT_FAULT_STATE names a small file holding a `State`, which the
//     test creates and the shim maps, so that the test sets what to do and
//     reads back what the program did, even after the program ended with
//     _exit or SIGKILL (tests/fault_run.h);
//   - FILSIFT_FAULT holds rules for a case table, separated by ';', each
//     "<operation>[@<operation>]:<position>[+]:<action>": the call at that
//     position of the operation (OpName), and with "+" every later one too,
//     counted from the first call of the operation after "@" if one is
//     named. The action is an error (its name, such as EIO, or its number)
//     the call fails with, or
//       append     before the call, FILSIFT_FAULT_TEXT is appended to
//                  FILSIFT_FAULT_FILE (a writer that appends at that moment);
//       lockprobe  after the call, if it succeeded: whether another program
//                  could take the exclusive lock (flock) on FILSIFT_FAULT_FILE
//                  is written to FILSIFT_FAULT_PROBE_OUT, "locked", "free" or
//                  "none" (no such file), with a line end.
//     "dirfsync:1+:EIO": every directory flush fails;
//     "rename:1:append;fsync@rename:1+:EIO": a writer appends right before
//     the first rename, and every file flush after it fails.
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
  kStat,      // stat, lstat, fstatat (by name)
  kFstat,     // fstat
  kFcntl,     // fcntl (a copy made by F_DUPFD is counted as its original)
  kFlock,     // flock
  kOpCount
};

inline const char* OpName(int op) {
  static const char* const names[kOpCount] = {"open",  "diropen", "read",   "write",
                                              "fsync", "dirfsync", "close", "rename",
                                              "unlink", "ftruncate", "fchmod", "fchown",
                                              "stat",  "fstat",   "fcntl",  "flock"};
  return op >= 0 && op < kOpCount ? names[op] : "none";
}

enum Action : uint32_t {
  kFail = 0,        // the call fails with `err` and does nothing (close: the
                    // descriptor is released all the same, as on Linux)
  kKillBefore = 1,  // SIGKILL instead of the call
  kKillAfter = 2,   // SIGKILL right after the call returned
  kAppend = 3,      // `text` appended to `file`, then the call
  kLockProbe = 4,   // after a call that succeeded, the lock on `file` tried
};

constexpr uint32_t kMagic = 0x46534655;  // "UFSF"
constexpr int kMaxRules = 4;

struct Rule {
  int32_t op = -1;        // the operation to act on; -1: none
  int32_t from = -1;      // count from the first call of this operation on
  uint32_t nth = 0;       // the call position (1-based) to act at
  uint32_t persist = 0;   // 1: every call of op from nth on too
  uint32_t action = kFail;
  int32_t err = 0;        // errno of a failure
  uint64_t seen = 0;      // the calls of op counted for this rule
};

struct State {
  uint32_t magic = kMagic;
  uint32_t ruleCount = 0;
  Rule rules[kMaxRules];
  uint64_t counts[kOpCount] = {};
  uint32_t fired = 0;         // calls acted on
  int32_t firstFlags = -1;    // its descriptor's open flags (-1: a call by name)
  char firstPath[1024] = {};  // the file of the first call acted on
  char file[1024] = {};       // the file of an append or a lock probe
  char text[1024] = {};       // what an append writes
  char probeOut[1024] = {};   // where a lock probe writes its answer
};

}  // namespace filsift::fault
