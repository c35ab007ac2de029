// A text file's life: bound to a name, opened in one of its modes, flushed
// and closed. The reader, the writer and the holds are files of their own.
#include "files/textfile.h"

#include <cstring>

#include "files/file_state.h"
#include "platform/dos.h"
#include "platform/file_calls.h"
#include "platform/terminal.h"

namespace filsift {

void DropRun(FileState& f) {
  if (f.runSource != nullptr && f.runSource->runHolder == &f) f.runSource->runHolder = nullptr;
  f.runSource = nullptr;
  f.runData = nullptr;
  f.runSize = 0;
}

void StartMode(FileState& f, FileMode mode) {
  // A run the file held is gone with its buffer: a closed file took it
  // when it was flushed. (A source keeps its holder: the run stays valid
  // in its buffer until the buffer is read over.)
  DropRun(f);
  f.mode = mode;
  f.endsInsideLine = false;
  f.start = 0;
  f.end = 0;
  f.bufferOffset = 0;
  f.sinceWriteBack = 0;
  f.sinceFlush = 0;
  f.lineEndDue = LineEndDue::kNone;
  f.grewInsideLine = false;
  f.regular = false;
  f.cachedFrom = 0;
  f.rereadFrom = 0;
  // What an open file's writing came to outlasts its closing.
  if (mode != FileMode::kClosed) {
    f.passedOn = 0;
    f.lengthAtOpen = 0;
    f.cutAtOpen.clear();
    f.cutPending = false;
  }
}

namespace {

// Whether the file just opened is a regular file (what cannot be asked is
// taken for none).
void NoteRegular(FileState& f) {
  bool regular = false;
  uint64_t size = 0;
  f.regular = HandleSize(f.handle, regular, size) == 0 && regular;
}

int OpenForOutput(TextFile& file, OpenKind kind) {
  FileState& f = StateOf(file);
  if (f.mode != FileMode::kClosed) CloseFile(file);
  if (f.isStdOut) {
    if (!StdOutHandle(f.handle)) return kRteNotOpen;
    f.unbuffered = StdOutIsAnyTerminal();
    StartMode(f, FileMode::kOutput);
    return kDosOk;
  }
  // An existing write-protected file is refused as on DOS, also for root,
  // who could otherwise empty it.
  if (kind != OpenKind::kCreateNew && IsReadOnlyFile(f.name)) return kDosAccessDenied;
  int rc = OpenHandle(f.name, kind, f.handle);
  if (rc != kDosOk) return rc;
  StartMode(f, FileMode::kOutput);
  // Only a regular file is written by the helper: a write to a pipe or a
  // device may wait without end, and there a break must still end it.
  NoteRegular(f);
  return kDosOk;
}

// A failure after the open: the file is released, the failure reported.
int CloseOnFailure(TextFile& f, int rc) {
  // The failure being reported is the one that counts; closing a file that
  // was only opened and read cannot lose anything.
  (void)CloseFile(f);
  return rc;
}

}  // namespace

void BlockBehindEnd::operator()(BlockBehind* block) const {
  AwaitTicket(block->ticket);
  AwaitTicket(block->flushed);
  delete block;
}

void AssignFile(TextFile& file, const std::string& name, size_t bufferSize) {
  FileState& f = StateOf(file);
  if (f.mode != FileMode::kClosed) CloseFile(file);
  // A run still taken from the buffer goes where it belongs before the
  // buffer can go; its failure is its holder's to report when flushed.
  (void)TakeRunsOf(f);
  f.name = name;
  f.isStdOut = name.empty();
  if (f.capacity != bufferSize || !f.buffer) {
    f.buffer.reset(new char[bufferSize]);
    f.behind.reset();
    f.capacity = bufferSize;
  }
  StartMode(f, FileMode::kClosed);
}

void RebindFile(TextFile& f, const std::string& name) {
  StateOf(f).name = name;
}

const std::string& FileName(const TextFile& f) { return StateOf(f).name; }

FileMode ModeOf(const TextFile& f) { return StateOf(f).mode; }

void SetOutputEcho(TextFile& f, OutputEcho echo) { StateOf(f).echo = echo; }

int ResetFile(TextFile& file) {
  FileState& f = StateOf(file);
  if (f.mode != FileMode::kClosed) CloseFile(file);
  int rc = OpenHandle(f.name, OpenKind::kRead, f.handle);
  if (rc != kDosOk) return rc;
  StartMode(f, FileMode::kInput);
  NoteRegular(f);
  return kDosOk;
}

int RewriteFile(TextFile& f) { return OpenForOutput(f, OpenKind::kRewrite); }

int CreateNewFile(TextFile& f) { return OpenForOutput(f, OpenKind::kCreateNew); }

int RewriteOwnFile(TextFile& f) { return OpenForOutput(f, OpenKind::kRewriteOwn); }

int AppendOwnFile(TextFile& f) { return OpenForOutput(f, OpenKind::kAppendOwn); }

int OpenToAppend(TextFile& file) {
  FileState& f = StateOf(file);
  int rc = OpenForOutput(file, OpenKind::kReadWrite);
  if (rc != 0 || f.isStdOut) return rc;
  bool regular = false;
  uint64_t size = 0;
  rc = HandleSize(f.handle, regular, size);
  if (rc != 0) return CloseOnFailure(file, rc);
  f.lengthAtOpen = size;
  // An end mark within the last 128 bytes: the new text goes where it stood.
  // The byte before those 128 is read too: when the mark is the first of
  // them, that byte tells whether the text that stays ends inside a line.
  if (regular && size > 0) {
    uint64_t from = size > 128 ? size - 128 : 0;
    uint64_t readFrom = from > 0 ? from - 1 : 0;
    char bytes[129];
    size_t n = 0;
    rc = ReadHandleAt(f.handle, bytes, static_cast<size_t>(size - readFrom), readFrom, n);
    if (rc != 0) return CloseOnFailure(file, rc);
    const char* window = bytes + (from - readFrom);
    const char* limit = bytes + n;
    const char* mark =
        window < limit ? static_cast<const char*>(memchr(window, kCtrlZ, static_cast<size_t>(limit - window)))
                       : nullptr;
    if (mark != nullptr) {
      // Kept as the file's last bytes: a file that changed meanwhile is
      // measured from its length at the open all the same.
      f.cutAtOpen.assign(mark, static_cast<size_t>(limit - mark));
      f.lengthAtOpen = readFrom + n;
      f.cutPending = true;
    }
    const char* textEnd = mark != nullptr ? mark : limit;
    if (textEnd > bytes) f.endsInsideLine = textEnd[-1] != '\r' && textEnd[-1] != '\n';
  }
  rc = SetAppending(f.handle);
  if (rc != 0) return CloseOnFailure(file, rc);
  return kDosOk;
}

int CutEndMark(TextFile& file) {
  FileState& f = StateOf(file);
  if (!f.cutPending) return 0;
  if (!f.handle.IsOpen()) return kRteNotOpen;
  const int rc = TruncateHandle(f.handle, KeptAtOpen(f));
  // A cut that failed changed nothing: there is nothing to put back.
  if (rc != 0) f.cutAtOpen.clear();
  f.cutPending = false;
  return rc;
}

int AppendFile(TextFile& file) {
  int rc = OpenToAppend(file);
  if (rc == 0) rc = CutEndMark(file);
  if (rc != 0 && ModeOf(file) != FileMode::kClosed) (void)CloseFile(file);
  return rc;
}

AppendStart AppendStartOf(const TextFile& file) {
  const FileState& f = StateOf(file);
  AppendStart start;
  start.length = f.lengthAtOpen;
  start.kept = KeptAtOpen(f);
  start.cut = f.cutAtOpen;
  start.lineEndFirst = f.endsInsideLine;
  return start;
}

bool ChangedSinceOpen(const TextFile& file) {
  const FileState& f = StateOf(file);
  return f.passedOn > 0 || CutMade(f);
}

int UndoAppendCut(TextFile& file) {
  FileState& f = StateOf(file);
  f.cutPending = false;
  if (f.cutAtOpen.empty()) return 0;
  if (!f.handle.IsOpen()) return kRteNotOpen;
  const int rc = CutAndFlush(f.handle, KeptAtOpen(f), f.cutAtOpen.data(), f.cutAtOpen.size());
  if (rc == 0) f.cutAtOpen.clear();
  return rc;
}

int CompleteLastLine(TextFile& file) {
  FileState& f = StateOf(file);
  if (!f.endsInsideLine) return 0;
  f.endsInsideLine = false;
  return WriteText(file, "\r\n");
}

int TakeOwnerAndMode(TextFile& file, const std::string& model) {
  const FileState& f = StateOf(file);
  int rc = CheckOutput(f);
  if (rc != 0) return rc;
  return f.isStdOut ? 0 : TakeOwnerAndModeOf(f.handle, model);
}

int FlushFile(TextFile& file) {
  FileState& f = StateOf(file);
  int rc = CheckOutput(f);
  if (rc == 0) rc = TakeRun(f);
  // Its caller waits for the result: the buffer is written at once.
  if (rc == 0) rc = WriteBuffer(f);
  // Whatever came first, nothing is left with the helper.
  const int behind = WaitBehind(f);
  return rc != 0 ? rc : behind;
}

int SyncFile(TextFile& file) {
  FileState& f = StateOf(file);
  int rc = FlushFile(file);
  const int flushed = WaitFlushBehind(f);
  if (rc == 0) rc = flushed;
  if (rc == 0 && !f.isStdOut) rc = SyncHandle(f.handle);
  return rc;
}

int StartFlushFile(TextFile& file) {
  FileState& f = StateOf(file);
  int rc = CheckOutput(f);
  if (rc == 0) rc = TakeRun(f);
  if (rc != 0 || !f.regular) return rc;
  if (f.end > 0) return FlushBuffer(f, true);
  // Nothing left to hand over: the write-back of what the system holds
  // starts now; a block the helper still writes reaches the disk with the
  // closing flush.
  StartWriteBack(f.handle);
  return 0;
}

int CloseFile(TextFile& file) {
  FileState& f = StateOf(file);
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  int rc = 0;
  const bool writing = f.mode == FileMode::kOutput;
  if (writing) {
    rc = FlushFile(file);
    // A flush by the helper ends before the handle can go; what it met is
    // met by the file (the system tells a failure only once).
    const int flushed = WaitFlushBehind(f);
    if (rc == 0) rc = flushed;
    // A named file reaches stable storage before anything relies on it.
    if (rc == 0 && !f.isStdOut) rc = SyncHandle(f.handle);
  } else {
    // A hint with the helper uses the handle until it is given.
    (void)WaitBehind(f);
  }
  if (f.isStdOut) {
    FileHandleAccess::Clear(f.handle);
  } else {
    int closed = CloseFileHandle(f.handle, writing);
    if (rc == 0) rc = closed;
  }
  StartMode(f, FileMode::kClosed);
  return rc;
}

}  // namespace filsift
