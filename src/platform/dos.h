// DOS-era result codes and file services, as the rest of filsift speaks them.
// The POSIX layer behind these names keeps errno, stat and open flags to
// itself; callers see DOS error codes, attribute bits and run-time error
// numbers only.
#pragma once

#include <cstdint>
#include <string>

namespace filsift {

// DOS error codes (the result of a failed DOS call).
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosNoMemory = 8,
  kDosWriteProtected = 19,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

// Run-time error numbers (the error an unchecked I/O failure ends the run with).
enum RunTimeError : int {
  kRteDiskRead = 100,
  kRteDiskWrite = 101,
  kRteNotOpen = 103,
  kRteNotOpenForInput = 104,
  kRteNotOpenForOutput = 105,
  kRteWriteProtected = 150,
  kRteGeneralFailure = 162,
};

// DOS file attribute bits.
enum FileAttribute : unsigned {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
};

// Probe open: opens the named file for reading and closes it again at
// once. 0 or a DOS error code.
int ProbeOpen(const std::string& name);

// Read-only: no write bit for anyone in the mode, or the system refuses
// writing (also for root).
bool IsReadOnlyFile(const std::string& name);

// Attributes of the named file as DOS bits (kAttr*); 0 or a DOS error code.
int FileAttributesOf(const std::string& name, unsigned& attributes);

// Deletes the named file; a read-only file is refused with 5, as on DOS.
int DeleteNamedFile(const std::string& name);
// Deletes a file the program created itself (exclusively, so it is no one
// else's), without a look at it first that could fail on its own.
int DeleteOwnFile(const std::string& name);

// Renames `from` to `to`, replacing `to` in one step.
int RenameFile(const std::string& from, const std::string& to);
// Puts `from` in the place of `to` in one step, as RenameFile does; where
// the system can (Linux), the two change places instead (`exchanged`), so
// that the file that stood at `to` is still there to be looked at, under
// `from`. 0 or a DOS error code.
int ExchangeFiles(const std::string& from, const std::string& to, bool& exchanged);

// Size of a regular file in bytes; -1 for anything else and every failure.
int64_t RegularFileSize(const std::string& name);

// The current directory without a final separator, but at a root ("/",
// "C:\"); false when it cannot be read.
bool CurrentDirectory(std::string& dir);

// True when both names exist and are the same file (device and inode).
bool SameExistingFile(const std::string& a, const std::string& b);
// True when standard output goes to a file (not a device or a pipe) and
// the named file is that file (by device and file number: a path to the
// log, /dev/stdout, /proc/self/fd/1 alike).
bool NamesStandardOutput(const std::string& name);

// For a symbolic link, the file it finally names (absolute); otherwise the
// name itself.
std::string ResolveLinkTarget(const std::string& name);

// The mount point of the file system that holds the named file, or of its
// directory when the file does not exist yet; "0" when it cannot be found.
std::string MountPointOf(const std::string& name);

// Flushes the directory that holds the named file to stable storage, so
// that a file created there survives a power failure. 0 or a run-time error
// number.
int SyncDirectoryOf(const std::string& name);

// Gives `temp` the permission bits (and, where allowed, owner and group) of
// `model` where it lacks them still, and then flushes it to stable storage,
// ready to be renamed over `model`. (The program gives them before the
// file's closing flush, which commits them with the data; they differ here
// only when the list's changed meanwhile, or a mode that would keep the
// program from writing its own file waited until now.) 0 or a run-time
// error number.
int PrepareReplacement(const std::string& temp, const std::string& model);

}  // namespace filsift
