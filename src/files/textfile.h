// Text files bound to a name, with DOS result codes. A file with the empty
// name is standard output. Buffers are fixed when the file is bound; no
// operation allocates per line. A TextFile's state is the file layer's own:
// the rest of the program uses a file through the functions below only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace filsift {

enum class FileMode { kClosed, kInput, kOutput };

// What the last line read still waits for when it ended at the physical end
// of the file: a line end appended to the file afterwards is that line's
// own, written with it already.
enum class LineEndDue : uint8_t {
  kNone,
  kAny,  // the line had no line end: a CR, an LF or a CR LF
  kLf,   // the line ended in a CR: the LF of a CR LF
};

inline constexpr size_t kLineHeldMax = 4096;

// One line of list text. `text` is a view of the line where it stands whole
// in the input's read buffer, valid until the next read from that file.
// Otherwise the line is held in `held`: whole when it is at most
// kLineHeldMax bytes long; a longer line keeps its first kLineHeldMax bytes
// there and is copied from the input file by its offset, so memory stays
// fixed whatever the line length.
struct ListLine {
  std::string_view text;     // the line, or the first kLineHeldMax bytes held of it
  uint64_t length = 0;       // bytes in the whole line, line end excluded
  uint64_t offset = 0;       // offset of its first byte in the input file
  uint64_t lastNonSpace = 0; // 1-based column of its last byte that is not a space; 0 if none
  bool hasBar = false;       // a "|" stands anywhere in the line
  bool asRead = false;       // the view is of the read buffer, followed there by CR LF
  std::string held;          // the line's own copy, when `text` is no view

  ListLine() { held.reserve(kLineHeldMax); }
  // A copy's text is its own copy's where the original's was held.
  ListLine(const ListLine& other) { *this = other; }
  ListLine& operator=(const ListLine& other);

  bool Blank() const { return length == 0; }
  bool Whole() const { return length == text.size(); }
};

inline constexpr char kCtrlZ = 0x1A;

// Called with every byte run written to a file that has it (standard output
// on the terminal: the console keeps its picture of the screen with it).
using OutputEcho = void (*)(std::string_view);

// A block the helper thread writes, and the buffer it is written from.
// Writing, it also carries the file's flush to stable storage by the
// helper. It goes only once what was handed over is done.
struct BlockBehind;
struct BlockBehindEnd {
  void operator()(BlockBehind* block) const;
};

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Moved only as a whole run's state is made anew (the run state reset):
  // a file moved while open, or while a run is taken from it, is not.
  TextFile(TextFile&&) = default;
  TextFile& operator=(TextFile&&) = default;

 private:
  friend struct TextFileAccess;  // the file layer's own (files/file_state.h)

  struct State {
    std::string name;
    FileMode mode = FileMode::kClosed;
    bool isStdOut = false;
    bool unbuffered = false;     // standard output on a terminal
    OutputEcho echo = nullptr;
    FileHandle handle;
    std::unique_ptr<char[]> buffer;
    // Writing a regular file: the block being written by the helper while
    // `buffer` fills (made at the first block). Reading a regular file: the
    // hint that the pages read may go, passed on by the helper.
    std::unique_ptr<BlockBehind, BlockBehindEnd> behind;
    size_t capacity = 0;
    uint64_t sinceWriteBack = 0; // bytes written since the last early write-back began
    uint64_t sinceFlush = 0;     // bytes written since the last flush by the helper was asked for
    size_t start = 0;            // next byte to read
    size_t end = 0;              // bytes held (reading) / bytes pending (writing)
    uint64_t bufferOffset = 0;   // file offset of buffer[0] when reading
    // Reading: the last line read ended at the physical end of the file.
    LineEndDue lineEndDue = LineEndDue::kNone;
    bool grewInsideLine = false; // text was appended to a line already read as whole
    bool endsInsideLine = false; // opened for appending after a last line without its line end
    // Writing: bytes passed on to the system since the file was opened
    // (written, being written, or met by a failure).
    uint64_t passedOn = 0;
    // Appending: the file's length when it was opened, and the bytes cut
    // from its end then (an end mark and what followed it).
    uint64_t lengthAtOpen = 0;
    std::string cutAtOpen;
    bool cutPending = false;     // the cut was found, not made yet
    // A regular file: written, its full buffers go to the helper; read, the
    // pages read are let go by the helper.
    bool regular = false;
    uint64_t cachedFrom = 0;     // reading: the first byte whose pages were not let go
    uint64_t rereadFrom = 0;     // reading: where the last line read across blocks began (a long
                                 // one is copied again from the file, and its pages stay)
    // Writing: the file's next bytes, whole lines that stand with their CR
    // LF in the read buffer of the file they are copied from (`runSource`),
    // not copied yet. Taken into the buffer before anything else is written
    // to the file, and before the source's buffer is read over.
    const char* runData = nullptr;
    size_t runSize = 0;
    uint64_t runNext = 0;        // offset in runSource of the byte after the run
    State* runSource = nullptr;
    // Reading: the file whose run stands in this file's buffer, if any.
    State* runHolder = nullptr;
  };
  State state_;
};

// A hold: a second handle on an open file that outlasts closing it. It
// keeps the run's lock on the file, and shows how long the file is now and
// whether its name still names it.
struct FileHold {
  FileHandle handle;
};

// Binds the file to a name (empty: standard output) and gives it a buffer of
// `bufferSize` bytes.
void AssignFile(TextFile& f, const std::string& name, size_t bufferSize);
// Binds a closed file to another name, keeping its buffer.
void RebindFile(TextFile& f, const std::string& name);

const std::string& FileName(const TextFile& f);
FileMode ModeOf(const TextFile& f);
void SetOutputEcho(TextFile& f, OutputEcho echo);

// Open for reading. Never blocks, never takes a terminal.
int ResetFile(TextFile& f);
// Probe open: open for reading and close again at once.
int ProbeOpen(const std::string& name);
// Create, or empty an existing file.
int RewriteFile(TextFile& f);
// Create a new file; an existing name (or a link) fails with 80 and is left
// alone.
int CreateNewFile(TextFile& f);
// Empties the program's own file again (created before with CreateNewFile);
// a link put in its place is not followed.
int RewriteOwnFile(TextFile& f);
// Opens the program's own file again (created before with CreateNewFile)
// for writing at its end; a link put in its place is not followed.
int AppendOwnFile(TextFile& f);
// Open for writing at the end; when the last 128 bytes hold a Ctrl-Z the file
// is first cut at the first Ctrl-Z among them.
int AppendFile(TextFile& f);
// AppendFile in two steps, so that what the cut will change can be recorded
// before it is made: the open finds the cut, CutEndMark makes it (nothing
// when there is no mark). Nothing may be written in between.
int OpenToAppend(TextFile& f);
int CutEndMark(TextFile& f);
// What the file held when it was opened to append: its length, what stays
// of it in front of the new text, the bytes cut from its end (an end mark
// and what followed it), and whether what stays ends inside a line (the
// first text appended is then a line end).
struct AppendStart {
  uint64_t length = 0;
  uint64_t kept = 0;
  std::string cut;
  bool lineEndFirst = false;
};
AppendStart AppendStartOf(const TextFile& f);
// Puts back what AppendFile cut from the file's end, for an end that comes
// before anything was written to it. 0 or a run-time error number.
int UndoAppendCut(TextFile& f);
// Whether the file was changed since it was opened for writing: bytes were
// passed on to the system (written, being written, or met by a failure),
// or AppendFile cut an end mark. Kept after the file is closed.
bool ChangedSinceOpen(const TextFile& f);
// Before the first text appended after a last line that lacks its line end:
// writes that line end, so that the old line and the new text stay apart.
int CompleteLastLine(TextFile& f);
// Gives the open output file the owner and group (where allowed) and the
// permission bits of the file `model` names, ready to take its place: given
// before the closing flush, they reach stable storage with the data.
int TakeOwnerAndMode(TextFile& f, const std::string& model);
// Flush (and, for a named output file, flush to stable storage) and close;
// 103 when the file is not open. The file is released even when the flush
// fails.
int CloseFile(TextFile& f);
// Writes bytes; 105 when not open for output, 103 when not open.
int WriteText(TextFile& f, std::string_view text);
// Passes buffered output on to the system at once, after the blocks the
// helper has, and returns what every write came to.
int FlushFile(TextFile& f);
// FlushFile, and then the file on stable storage (a named file), as the
// closing does: what it holds so far is safe while it stays open.
int SyncFile(TextFile& f);
// A regular file (written by the helper): hands its buffered output over
// and starts its write-back to the disk, without waiting for either;
// CloseFile waits for them. Two files closed one after the other thus go to
// the disk together. Other files are left for CloseFile to flush.
int StartFlushFile(TextFile& f);

// True when no character is left before the physical end or a Ctrl-Z. At
// the physical end the file is read again each time, so that text appended
// to it meanwhile is read on.
int EndOfText(TextFile& f, bool& atEnd);
// Reads the next line. A line ends at CR, CR LF or LF; the line end is
// consumed. At the end of the text the line is blank. A view the line gives
// of the read buffer stays valid until the next ReadListLine or EndOfText on
// the file: the line is moved into `held` before its bytes are read over.
int ReadListLine(TextFile& f, ListLine& line);
// Once EndOfText has found the end of the text: its offset in the file, and
// whether a Ctrl-Z stands there.
void TextEndOf(const TextFile& f, uint64_t& offset, bool& atMark);
// What the last line read still waits for (see LineEndDue), and whether
// text was appended to a line that had been read as whole.
LineEndDue LineEndDueOf(const TextFile& f);
bool GrewInsideLine(const TextFile& f);
// Writes a line of `source` (read from it) followed by CR LF; a line longer
// than what ListLine holds is copied from `source` by its offset. Lines that
// stand one after the other in the source's read buffer, each with its CR
// LF, are copied from there together, as one run: the run is taken into
// the destination's buffer when the next line is not its continuation,
// before anything else is written to the destination or the source's buffer
// is read over, or by TakeRuns. A source outlives the runs taken from it.
int WriteListLine(TextFile& dest, const ListLine& line, TextFile& source);
// Takes a run from `source` that a destination still holds into that
// destination's buffer; the place to do it is before writing to another
// file, so that a failing write is the file's that was being written.
int TakeRuns(TextFile& source);

// Takes a hold on the open file `f`. 0 or a run-time error number.
int HoldFile(const TextFile& f, FileHold& hold);
// Asks once, without waiting, for the lock that cooperating writers take on
// the held file (DOS: a lock over the whole file). 0 when it is had; 32
// (sharing violation) while another program holds it; another DOS code when
// the file system keeps no such locks.
int LockHeldFile(const FileHold& hold);
// Lets go of the hold, and of the lock it keeps. 0 or a run-time error
// number.
int ReleaseHeldFile(FileHold& hold);
// The held file's length now. 0 or a run-time error number.
int HeldFileSize(const FileHold& hold, uint64_t& size);
// Whether `name` still names the held file, and the file was not deleted.
// 0 or a run-time error number.
int HeldFileNamed(const FileHold& hold, const std::string& name, bool& named);
// When the last line read lacked its line end (`due`, from LineEndDueOf),
// a line end that the held file holds at `from` now is that line's own,
// written with it already: `from` is moved past it, as the reader would.
// `due` is left as what is still due. 0 or a run-time error number.
int PassLateLineEnd(const FileHold& hold, uint64_t& from, LineEndDue& due);
// How putting back a file that this run appended to went.
enum class PutBack {
  kDone,        // it stands as it was before the run
  kOthersWrote, // it is longer than this run made it: left as it is
  kNotTheFile,  // the name names another file, or none: left as it is
};
// Puts the file `f` (closed, and held by `hold`) back as it stood before it
// was opened: cut back to its length then, with the bytes AppendFile cut
// from its end written again, and flushed to stable storage; deleted
// instead when it was `created` then. Only when its name still names the
// held file and it is no longer than that length and the bytes passed on
// since, so that nothing another program wrote is cut. 0 or a run-time
// error number.
int PutBackAppended(const FileHold& hold, const TextFile& f, bool created, PutBack& how);
// Which file a hold or a name stands for.
struct FileId {
  uint64_t device = 0;
  uint64_t number = 0;
  bool operator==(const FileId&) const = default;
};
int HeldFileId(const FileHold& hold, FileId& id);
// The held file's length, how many names it has, and when its text last changed
// (comparable only with another reading of the same file).
struct FileStamp {
  uint64_t size = 0;
  uint64_t links = 0;
  uint64_t changed = 0;
};
int HeldFileStamp(const FileHold& hold, FileStamp& stamp);
// 0, 2 or 3 when the name names nothing, or another DOS code.
int NamedFileId(const std::string& name, FileId& id);
// Reads at most `size` bytes of the held file at `offset`; `got` is 0 at
// its end. 0 or a run-time error number.
int ReadHeldAt(const FileHold& hold, uint64_t offset, char* buffer, size_t size, size_t& got);
// Cuts the held file to `size` bytes, writes `tail` after them and flushes
// it to stable storage. 0 or a run-time error number.
int CutHeldFile(const FileHold& hold, uint64_t size, std::string_view tail);
// Copies the held file's bytes from `from` to its physical end to `dest`,
// block by block through dest's buffer; `end` is the offset it stopped at.
int CopyHeldTail(const FileHold& hold, uint64_t from, TextFile& dest, uint64_t& end);

}  // namespace filsift
