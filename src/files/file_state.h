// The file layer's own view of a text file, and the steps its reader,
// writer and holds share. Included by src/files/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "files/textfile.h"
#include "platform/dos.h"
#include "platform/write_behind.h"

namespace filsift {

struct TextFileAccess {
  using State = TextFile::State;
  static State& Of(TextFile& f) { return f.state_; }
  static const State& Of(const TextFile& f) { return f.state_; }
};

using FileState = TextFileAccess::State;

inline FileState& StateOf(TextFile& f) { return TextFileAccess::Of(f); }
inline const FileState& StateOf(const TextFile& f) { return TextFileAccess::Of(f); }

// The buffer a file's helper writes from, with its ticket (a file read has
// the ticket only, for the hint that its pages read may go), and the
// file's flush to stable storage by the helper: a failure of it stays here
// until the closing flush takes it.
struct BlockBehind {
  WriteTicket ticket;
  std::unique_ptr<char[]> data;
  WriteTicket flushed;
};

// What stood of the file after the open's cut, before anything was written.
inline uint64_t KeptAtOpen(const FileState& f) { return f.lengthAtOpen - f.cutAtOpen.size(); }

// Whether the file was cut at its end mark: it was, once the cut found by
// the open was made.
inline bool CutMade(const FileState& f) { return !f.cutAtOpen.empty() && !f.cutPending; }

inline int CheckOutput(const FileState& f) {
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  if (f.mode != FileMode::kOutput) return kRteNotOpenForOutput;
  return 0;
}

inline int CheckInput(const FileState& f) {
  if (f.mode == FileMode::kClosed) return kRteNotOpen;
  if (f.mode != FileMode::kInput) return kRteNotOpenForInput;
  return 0;
}

// The file starts anew in `mode`: nothing buffered, nothing read, no run.
void StartMode(FileState& f, FileMode mode);
// Forgets the run the file holds (its bytes stay where they are).
void DropRun(FileState& f);

// Buffered output (blocks.cpp). Passes the buffer on to the system (a run
// the file holds stays where it is): a regular file's buffer goes to the
// helper while the spare buffer takes the next block, and a failure is had
// with the next block or when the file is flushed. `writeBack`: the file's
// early write-back starts after this block, due or not.
int FlushBuffer(FileState& f, bool writeBack = false);
// Writes the buffer at once, after the block the helper has: for a caller
// that waits for the result anyway, to whom the helper would add only its
// wake-up. The result is had with WaitBehind.
int WriteBuffer(FileState& f);
// Writes at once, after the block the helper has.
int WriteAll(FileState& f, const char* data, size_t size);
// The result of the block with the helper, once it is written.
int WaitBehind(FileState& f);
// The result of the flushes by the helper, once none is under way.
int WaitFlushBehind(FileState& f);
// Reading: the pages of what was read so far may go.
void ForgetReadPages(FileState& f);
// Every byte, or the failure that stopped the writing. `actOnBreak`: a
// write that a signal interrupts acts on a recorded break first.
int WriteWhole(const FileHandle& h, const char* data, size_t size, OutputEcho echo, bool actOnBreak);
// Reads at most `size` bytes; a read that a signal interrupts acts on a
// recorded break, then reads again.
int ReadSome(const FileHandle& h, char* buffer, size_t size, size_t& got);

// The writer (writer.cpp). Buffers the bytes, or writes them when the
// buffer is full or the file is unbuffered.
int AppendBytes(FileState& f, std::string_view text);
// The file's run goes into its buffer, before what is written next.
int TakeRun(FileState& f);
// The run that another file holds of the source's buffer goes into it.
int TakeRunsOf(FileState& source);

}  // namespace filsift
