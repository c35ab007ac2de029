// How a file's bytes reach the system: a full buffer of a regular file goes
// to the helper thread, which writes it while the pass fills the spare
// buffer; everything else, and every block where there is no helper, is
// written at once. The early write-back, the flush by the helper and the
// hints that pages read may go are timed here too.
#include <algorithm>

#include "files/file_state.h"
#include "platform/file_calls.h"
#include "util/break.h"

namespace filsift {
namespace {

// Bytes a named file takes between early write-backs: the closing flush
// then waits for the last few MiB only, not for the whole file.
constexpr uint64_t kWriteBackEvery = 4 * 1024 * 1024;

// Bytes a named file takes between its flushes by the helper. On a disk
// that takes the bytes at once but makes them durable only when asked (a
// disk cache, a virtual disk), the early write-back alone leaves that to
// the closing flush: the helper's flush does it while the pass goes on.
// One flush is under way at a time; one asked for meanwhile is not made.
constexpr uint64_t kFlushEvery = 8 * 1024 * 1024;

// Bytes read between two hints that the pages read may go. The hints fall
// on multiples of it: the system lets go of no cached block that a hint's
// edge cuts (blocks of up to 2 MiB, aligned to their size, on Linux).
constexpr uint64_t kForgetEvery = 4 * 1024 * 1024;

// Whether `size` more bytes bring `since` to `every`, which then begins
// again.
bool Due(uint64_t& since, size_t size, uint64_t every) {
  since += size;
  if (since < every) return false;
  since = 0;
  return true;
}

// Whether the bytes now written to a named file start its early write-back.
bool WriteBackDue(FileState& f, size_t size) { return Due(f.sinceWriteBack, size, kWriteBackEvery); }

// Whether the bytes now written to a named file ask for its flush by the
// helper.
bool FlushBehindDue(FileState& f, size_t size) { return Due(f.sinceFlush, size, kFlushEvery); }

// The result a ticket came to, taken once.
int TakeResult(WriteTicket& ticket) {
  AwaitTicket(ticket);
  const int rc = ticket.result;
  ticket.result = 0;
  return rc;
}

}  // namespace

int WriteWhole(const FileHandle& h, const char* data, size_t size, OutputEcho echo, bool actOnBreak) {
  while (size > 0) {
    size_t n = 0;
    const int rc = WriteHandleOnce(h, data, size, n);
    if (rc == kCallInterrupted) {
      if (actOnBreak) PollBreak();
      continue;
    }
    if (rc != 0) return rc;
    if (echo != nullptr) echo(std::string_view(data, n));
    data += n;
    size -= n;
  }
  return 0;
}

int ReadSome(const FileHandle& h, char* buffer, size_t size, size_t& got) {
  for (;;) {
    const int rc = ReadHandle(h, buffer, size, got);
    if (rc != kCallInterrupted) return rc;
    PollBreak();
  }
}

int WaitBehind(FileState& f) { return f.behind ? TakeResult(f.behind->ticket) : 0; }

int WaitFlushBehind(FileState& f) { return f.behind ? TakeResult(f.behind->flushed) : 0; }

int WriteAll(FileState& f, const char* data, size_t size) {
  f.passedOn += size;
  if (f.isStdOut) return WriteWhole(f.handle, data, size, f.echo, true);
  int rc = WaitBehind(f);
  if (rc == 0) rc = WriteWhole(f.handle, data, size, f.echo, true);
  if (rc == 0 && WriteBackDue(f, size)) StartWriteBack(f.handle);
  return rc;
}

namespace {

// The buffer becomes the file's next block and the spare buffer takes the
// bytes after it. `behind`: a regular file's block goes to the helper where
// there is one; else it is written at once, as one whole, and its result
// is had as the helper's would be.
int PassBuffer(FileState& f, bool writeBack, bool behind) {
  size_t pending = f.end;
  f.end = 0;
  if (pending == 0) return 0;
  if (!f.regular) return WriteAll(f, f.buffer.get(), pending);
  int rc = WaitBehind(f);
  if (rc != 0) return rc;
  f.passedOn += pending;
  if (!f.behind) f.behind.reset(new BlockBehind);
  // (A file read before has a ticket, but no block.)
  if (!f.behind->data) f.behind->data.reset(new char[f.capacity]);
  f.buffer.swap(f.behind->data);
  const bool due = WriteBackDue(f, pending);  // counts the block either way
  WriteTicket* flush = FlushBehindDue(f, pending) ? &f.behind->flushed : nullptr;
  BlockBehind& block = *f.behind;
  if (behind && WriteBehind(f.handle, block.data.get(), pending, due || writeBack, flush, block.ticket))
    return 0;
  // At once: the closing flush makes it durable.
  block.ticket.pending = false;
  block.ticket.result = WriteWhole(f.handle, block.data.get(), pending, nullptr, false);
  if (block.ticket.result == 0 && (due || writeBack)) StartWriteBack(f.handle);
  return 0;
}

}  // namespace

int FlushBuffer(FileState& f, bool writeBack) { return PassBuffer(f, writeBack, true); }

int WriteBuffer(FileState& f) { return PassBuffer(f, false, false); }

// The pages of what was read so far may go, let go by the helper while the
// pass goes on: a list that is replaced has little left to free when its
// last handle closes, which the end of the run would wait for. One that
// stays is read from the disk again the next time, as after any long while.
// A hint only: nothing read changes. The buffer holds what was read, but
// for a line too long to be held, which is copied again from the file: the
// pages from the last line read across blocks on stay.
void ForgetReadPages(FileState& f) {
  const uint64_t upTo = std::min(f.bufferOffset + f.end, f.rereadFrom) / kForgetEvery * kForgetEvery;
  if (!f.regular || upTo <= f.cachedFrom) return;
  if (!f.behind) f.behind.reset(new BlockBehind);
  // The hint before, given long ago.
  (void)WaitBehind(f);
  // Without a helper the hint is not given: at once it would cost the pass
  // what it saves the end.
  (void)ForgetBehind(f.handle, f.cachedFrom, upTo - f.cachedFrom, f.behind->ticket);
  f.cachedFrom = upTo;
}

}  // namespace filsift
