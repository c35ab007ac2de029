#include "check/earlier_run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "check/entries.h"
#include "check/file_checks.h"
#include "check/run_record.h"
#include "core/exit.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/dos.h"

namespace filsift {
namespace {

constexpr int kCannotFinish = 243;
constexpr size_t kRecordMax = 64 * 1024;
constexpr size_t kBlock = 64 * 1024;

bool Absent(int code) { return code == kDosFileNotFound || code == kDosPathNotFound; }

// Nothing is changed: the list is let go, the record stays for the operator.
[[noreturn]] void CannotFinish(const std::string& what) {
  (void)CloseFile(State.InFile);
  State.FilesBusy = false;
  WriteStdLn(what + "; check it, then delete " + Quoted(State.RecordName) + ".");
  Halt(kCannotFinish);
}

// A failure while finishing the earlier run's work: one line names the
// file, then the run ends as for any failed call, with the report.
void FileCheck(int code, const std::string& name) {
  if (code == 0) return;
  WriteStdLn("File " + Quoted(name) + " cannot be put back as it was before an earlier run.");
  RunError(code);
}

// The record's text, read whole; 2 when there is none.
int ReadRecordText(std::string& text) {
  TextFile& f = State.RecordFile;
  AssignFile(f, State.RecordName, 512);
  int rc = ResetFile(f);
  if (rc != 0) return rc;
  FileHold hold;
  rc = HoldFile(f, hold);
  char block[4096];
  for (size_t got = 1; rc == 0 && got > 0 && text.size() <= kRecordMax;) {
    rc = ReadHeldAt(hold, text.size(), block, sizeof block, got);
    text.append(block, got);
  }
  if (hold.handle.IsOpen()) (void)ReleaseHeldFile(hold);
  (void)CloseFile(f);
  return rc;
}

// The held output's bytes from `pos` to `end`, compared piece by piece with
// the text the earlier run would have written.
class TailMatch {
 public:
  TailMatch(const FileHold& hold, uint64_t from, uint64_t end)
      : hold_(hold), pos_(from), end_(end), block_(new char[kBlock]), blockFrom_(from) {}

  bool Done() const { return pos_ == end_; }

  // False where the bytes differ from `piece` (or the file ended short).
  bool Take(std::string_view piece) {
    while (!piece.empty() && !Done()) {
      if (pos_ == blockFrom_ + blockSize_) {
        const uint64_t left = end_ - pos_;
        size_t got = 0;
        CheckIo(ReadHeldAt(hold_, pos_, block_.get(), left < kBlock ? static_cast<size_t>(left) : kBlock, got));
        if (got == 0) return false;
        blockFrom_ = pos_;
        blockSize_ = got;
      }
      size_t n = static_cast<size_t>(blockFrom_ + blockSize_ - pos_);
      if (n > piece.size()) n = piece.size();
      if (memcmp(block_.get() + (pos_ - blockFrom_), piece.data(), n) != 0) return false;
      pos_ += n;
      piece.remove_prefix(n);
    }
    return true;
  }

 private:
  const FileHold& hold_;
  uint64_t pos_, end_;
  std::unique_ptr<char[]> block_;
  uint64_t blockFrom_;  // the file offset of block_[0]
  size_t blockSize_ = 0;
};

// A line as the pass writes it: a long one's bytes past those the line
// holds are read from the list.
bool TakeLine(TailMatch& m, const ListLine& line) {
  if (!m.Take(line.text)) return false;
  char block[4096];
  for (uint64_t at = line.offset + line.text.size(), stop = line.offset + line.length; at < stop && !m.Done();) {
    const uint64_t left = stop - at;
    size_t got = 0;
    CheckIo(ReadHeldAt(State.InHold, at, block, left < sizeof block ? static_cast<size_t>(left) : sizeof block, got));
    if (got == 0 || !m.Take(std::string_view(block, got))) return false;
    at += got;
  }
  return m.Take("\r\n");
}

// Sifts the list as the earlier run did, writing nothing: true when the
// output's bytes from `from` to `end` are the start of what that run
// wrote there, the entries without a description.
bool EarlierRunsText(const RunRecord& r, const FileHold& out, uint64_t from, uint64_t end) {
  TailMatch m(out, from, end);
  if (m.Done()) return true;
  if (r.lineEndFirst && !m.Take("\r\n")) return false;
  TextFile list;
  AssignFile(list, State.InTarget, kBlock);
  CheckIo(ResetFile(list));
  ListLine line;
  bool atEnd = false;
  // The notice heads no entry; the entries that follow it are sifted.
  do {
    CheckIo(ReadListLine(list, line));
    CheckIo(EndOfText(list, atEnd));
  } while (line.Whole() && line.text == kNoEntriesNotice && !atEnd);
  bool same = true;
  while (same && !m.Done()) {
    const bool moved = ClassifyListLine(line, MissingDescTest, r.phrase, r.column);
    // The entry's lines, as CopyEntry takes them.
    for (bool blankRead = false;;) {
      if (moved && !TakeLine(m, line)) {
        same = false;
        break;
      }
      CheckIo(EndOfText(list, atEnd));
      if (atEnd || m.Done()) break;
      CheckIo(ReadListLine(list, line));
      if (blankRead) break;
      blankRead = line.Blank();
      if (!blankRead && !ClassifyListLine(line, ContinuationTest, r.phrase, r.column)) break;
    }
    if (atEnd) break;
  }
  (void)CloseFile(list);
  return same && m.Done();
}

std::string OutputChanged(const RunRecord& r) {
  return "Output file " + Quoted(r.output) + " was changed after an earlier run was cut short";
}

// A file the earlier run created: deleted where it holds that run's text
// alone. What the message adds, if anything.
std::string DeleteCreatedOutput(const RunRecord& r) {
  TextFile file;
  AssignFile(file, r.output, 512);
  CheckIo(ResetFile(file));
  FileHold hold;
  CheckIo(HoldFile(file, hold));
  uint64_t size = 0;
  CheckIo(HeldFileSize(hold, size));
  const bool own = EarlierRunsText(r, hold, 0, size);
  (void)ReleaseHeldFile(hold);
  (void)CloseFile(file);
  if (!own) CannotFinish(OutputChanged(r));
  FileCheck(DeleteNamedFile(r.output), r.output);
  return "output file " + Quoted(r.output) + " deleted again";
}

// An output file the earlier run appended to: cut back to its old length
// and its old end put back, where what stands past it is that run's text.
std::string CutOutputBack(const RunRecord& r) {
  TextFile file;
  AssignFile(file, r.output, 512);
  int rc = OpenToAppend(file);
  if (rc == kDosAccessDenied) CannotFinish(OutputChanged(r));
  CheckIo(rc);
  FileHold hold;
  CheckIo(HoldFile(file, hold));
  // A cooperating writer at work on it now: it is left to it.
  if (LockHeldFile(hold) == kDosSharingViolation) CannotFinish("Output file " + Quoted(r.output) + " is locked by another program");
  uint64_t size = 0;
  CheckIo(HeldFileSize(hold, size));
  std::string said;
  bool untouched = size == r.outputLength;
  if (untouched && !r.outputCut.empty()) {
    std::string end(r.outputCut.size(), '\0');
    size_t got = 0;
    CheckIo(ReadHeldAt(hold, r.outputKept, end.data(), end.size(), got));
    untouched = got == end.size() && end == r.outputCut;
  }
  if (!untouched) {
    if (size < r.outputKept || !EarlierRunsText(r, hold, r.outputKept, size)) CannotFinish(OutputChanged(r));
    FileCheck(CutHeldFile(hold, r.outputKept, r.outputCut), r.output);
    said = "output file " + Quoted(r.output) + " put back as it was";
  }
  (void)ReleaseHeldFile(hold);
  (void)CloseFile(file);
  return said;
}

std::string PutOutputBack(const RunRecord& r) {
  FileId now;
  const int rc = NamedFileId(r.output, now);
  if (!Absent(rc)) CheckIo(rc);
  // One the earlier run made may be gone already: it deletes it again
  // itself on its way out.
  if (r.outputCreated && Absent(rc)) return {};
  if (Absent(rc) || !(now == r.outputId)) CannotFinish(OutputChanged(r));
  return r.outputCreated ? DeleteCreatedOutput(r) : CutOutputBack(r);
}

// The list and the new list changed places, and the run was killed
// before the text that reached the old list after its last look (from
// r.seen on) was all in the new list: the rest goes to the list's end now.
// What the killed run copied already follows the new list's length then.
// True when text was added.
bool CarryLateText(const RunRecord& r) {
  TextFile old;
  AssignFile(old, r.temporary, 512);
  FileCheck(ResetFile(old), r.temporary);
  FileHold hold;
  FileCheck(HoldFile(old, hold), r.temporary);
  uint64_t size = 0;
  FileCheck(HeldFileSize(hold, size), r.temporary);
  uint64_t from = r.seen;
  LineEndDue due = r.lineEndDue;
  FileCheck(PassLateLineEnd(hold, from, due), r.temporary);
  bool added = false;
  if (size > from) {
    // The part of the late text that follows the new list's old length
    // already, byte for byte, was copied by the killed run.
    uint64_t listSize = 0;
    CheckIo(HeldFileSize(State.InHold, listSize));
    uint64_t copied = 0;
    char mine[4096], theirs[4096];
    while (from + copied < size && r.newLength + copied < listSize) {
      const uint64_t left = std::min<uint64_t>({sizeof mine, size - from - copied, listSize - r.newLength - copied});
      size_t a = 0, b = 0;
      FileCheck(ReadHeldAt(hold, from + copied, mine, static_cast<size_t>(left), a), r.temporary);
      CheckIo(ReadHeldAt(State.InHold, r.newLength + copied, theirs, static_cast<size_t>(left), b));
      size_t same = 0;
      while (same < a && same < b && mine[same] == theirs[same]) ++same;
      copied += same;
      if (same < left) break;
    }
    if (from + copied < size) {
      TextFile list;
      AssignFile(list, State.InTarget, kBlock);
      FileCheck(AppendOwnFile(list), State.InTarget);
      uint64_t end = 0;
      FileCheck(CopyHeldTail(hold, from + copied, list, end), State.InTarget);
      FileCheck(CloseFile(list), State.InTarget);
      added = true;
    }
  }
  (void)ReleaseHeldFile(hold);
  (void)CloseFile(old);
  return added;
}

}  // namespace

void FinishEarlierRun() {
  State.RecordName = RunRecordNameFor(State.InTarget);
  std::string text;
  const int read = ReadRecordText(text);
  if (Absent(read)) return;
  if (read >= kRteDiskRead) FileCheck(read, State.RecordName);
  if (read != 0) CreateFailed(read, State.RecordName, "record");
  // Without the list's lock (a file system that keeps none) the record may
  // be a run's that is still at work: it is not touched.
  if (!State.InLocked)
    CannotFinish("File " + Quoted(State.RecordName) + " may be the record of a run still at work (no lock here)");
  RunRecord r;
  const RecordText kind = ParseRunRecord(text, r);
  if (kind == RecordText::kTorn) {
    // Cut short while it was written, before anything else was changed.
    FileCheck(DeleteOwnFile(State.RecordName), State.RecordName);
    WriteStdLn("An earlier run was cut short before it changed anything; its record was deleted.");
    return;
  }
  if (kind == RecordText::kForeign || r.list != State.InTarget)
    CannotFinish("File " + Quoted(State.RecordName) + " is no record of a run on this list");

  FileId held;
  CheckIo(HeldFileId(State.InHold, held));
  FileId temp;
  const int tempFound = NamedFileId(r.temporary, temp);
  if (!Absent(tempFound)) CheckIo(tempFound);
  if (!(held == r.listId)) {
    // Its temporary file took the list's place: that run was complete.
    // Where the two changed places, the old list may still stand under the
    // temporary name: it goes. Another program's list in its place while
    // that run's new list still stands leaves no telling which entries are
    // where.
    if (tempFound == kDosOk && temp == r.listId) {
      if (r.replacing && CarryLateText(r))
        WriteStdLn("An earlier run was cut short after the list was replaced: text added to the old list meanwhile "
                   "was put at the list's end.");
      FileCheck(DeleteOwnFile(r.temporary), r.temporary);
    } else if (tempFound == kDosOk) {
      CannotFinish("Input file " + Quoted(State.InName) + " was replaced after an earlier run was cut short");
    }
    FileCheck(DeleteOwnFile(State.RecordName), State.RecordName);
    return;
  }
  std::string said = PutOutputBack(r);
  if (tempFound == kDosOk) {
    FileCheck(DeleteOwnFile(r.temporary), r.temporary);
    said += std::string(said.empty() ? "" : ", ") + "temporary file " + Quoted(r.temporary) + " deleted";
  }
  FileCheck(DeleteOwnFile(State.RecordName), State.RecordName);
  WriteStdLn("An earlier run was cut short before the list was replaced: " +
             (said.empty() ? std::string("nothing was left to undo") : said) + ".");
}

}  // namespace filsift
