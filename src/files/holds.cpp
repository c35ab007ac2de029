// Holds on a file that outlast its closing: the run's lock, the file's
// length and identity now, and the text appended to it after it was read.
#include "files/file_state.h"
#include "files/line_end.h"
#include "platform/dos.h"
#include "platform/file_calls.h"

namespace filsift {

int HoldFile(const TextFile& file, FileHold& hold) {
  const FileState& f = StateOf(file);
  if (!f.handle.IsOpen()) return kRteNotOpen;
  return DuplicateFileHandle(f.handle, hold.handle);
}

int LockHeldFile(const FileHold& hold) {
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  return LockHandle(hold.handle);
}

int ReleaseHeldFile(FileHold& hold) {
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  return CloseFileHandle(hold.handle, false);
}

int HeldFileSize(const FileHold& hold, uint64_t& size) {
  size = 0;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  bool regular = false;
  return HandleSize(hold.handle, regular, size);
}

int HeldFileNamed(const FileHold& hold, const std::string& name, bool& named) {
  named = false;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  FileIdentity held, current;
  int rc = HandleIdentity(hold.handle, held);
  if (rc != 0) return rc;
  // A name that names nothing, or another file, no longer names this one;
  // one that cannot be looked at is a failure of its own.
  rc = NameIdentity(name, current);
  if (rc == kDosFileNotFound || rc == kDosPathNotFound) return 0;
  if (rc != kDosOk) return rc;
  named = held.links > 0 && held.device == current.device && held.number == current.number;
  return 0;
}

int PassLateLineEnd(const FileHold& hold, uint64_t& from, LineEndDue& due) {
  if (due == LineEndDue::kNone) return 0;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  char bytes[2];
  size_t n = 0;
  int rc = ReadHandleAt(hold.handle, bytes, sizeof bytes, from, n);
  if (rc != 0 || n == 0) return rc;  // nothing yet: still due
  const LateLineEnd late = MatchLateLineEnd(due, bytes, n);
  from += late.taken;
  due = late.due;
  return 0;
}

int PutBackAppended(const FileHold& hold, const TextFile& file, bool created, PutBack& how) {
  const FileState& f = StateOf(file);
  const std::string& name = f.name;
  how = PutBack::kNotTheFile;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  // The hold is the file written, whatever its name: it is what is put
  // back. A file that is no longer under its name was moved away by
  // someone who wanted it as it is; one that cannot be asked for by its
  // name is taken to stand there still.
  FileIdentity held, named;
  int rc = HandleIdentity(hold.handle, held);
  if (rc != 0) return rc;
  const int found = NameIdentity(name, named);
  if (found == kDosOk && (held.device != named.device || held.number != named.number)) return 0;
  if (found == kDosFileNotFound || found == kDosPathNotFound || held.links == 0) return 0;
  bool regular = false;
  uint64_t size = 0;
  rc = HandleSize(hold.handle, regular, size);
  if (rc != 0) return rc;
  // What this run passed on is the most it may cut: anything beyond it
  // another program wrote.
  how = PutBack::kOthersWrote;
  if (size > KeptAtOpen(f) + f.passedOn) return 0;
  rc = created ? DeleteOwnFile(name) : CutAndFlush(hold.handle, KeptAtOpen(f), f.cutAtOpen.data(), f.cutAtOpen.size());
  if (rc == 0) how = PutBack::kDone;
  return rc;
}

int HeldFileId(const FileHold& hold, FileId& id) {
  id = FileId{};
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  FileIdentity held;
  const int rc = HandleIdentity(hold.handle, held);
  if (rc == 0) id = FileId{held.device, held.number};
  return rc;
}

int HeldFileStamp(const FileHold& hold, FileStamp& stamp) {
  stamp = FileStamp{};
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  FileIdentity held;
  const int rc = HandleIdentity(hold.handle, held);
  if (rc == 0) stamp = FileStamp{held.size, held.links, held.changed};
  return rc;
}

int NamedFileId(const std::string& name, FileId& id) {
  id = FileId{};
  FileIdentity named;
  const int rc = NameIdentity(name, named);
  if (rc == 0) id = FileId{named.device, named.number};
  return rc;
}

int ReadHeldAt(const FileHold& hold, uint64_t offset, char* buffer, size_t size, size_t& got) {
  got = 0;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  return ReadHandleAt(hold.handle, buffer, size, offset, got);
}

int CutHeldFile(const FileHold& hold, uint64_t size, std::string_view tail) {
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  return CutAndFlush(hold.handle, size, tail.data(), tail.size());
}

int CopyHeldTail(const FileHold& hold, uint64_t from, TextFile& destFile, uint64_t& end) {
  FileState& dest = StateOf(destFile);
  end = from;
  if (!hold.handle.IsOpen()) return kRteNotOpen;
  int rc = CheckOutput(dest);
  if (rc == 0) rc = TakeRun(dest);
  if (rc != 0) return rc;
  for (;;) {
    if (dest.end == dest.capacity) {
      rc = FlushBuffer(dest);
      if (rc != 0) return rc;
    }
    size_t n = 0;
    rc = ReadHandleAt(hold.handle, dest.buffer.get() + dest.end, dest.capacity - dest.end, end, n);
    if (rc != 0) return rc;
    if (n == 0) return 0;
    dest.end += n;
    end += n;
  }
}

}  // namespace filsift
