// The helper that writes blocks while the pass goes on: one thread for
// every file, so that the blocks reach the system in the order they were
// handed over; and the flusher beside it, which makes what was written
// durable (FlushFileBuffers) while the next blocks are written. Neither
// acts on a break: the console's events come on a thread of their own, and
// the program acts on them between whole lines.
#include "platform/win32_internal.h"

#include "platform/write_behind.h"

#include "platform/file_calls.h"

namespace filsift {
namespace {

// A block to write, or (no data) a range whose cached pages may go.
struct Job {
  FileHandle file;
  const char* data = nullptr;
  size_t size = 0;
  bool writeBack = false;
  WriteTicket* ticket = nullptr;
  WriteTicket* flush = nullptr;  // the file's flush, asked for after the block
  uint64_t forgetFrom = 0;
  uint64_t forgetSize = 0;
};

// Each file has one block or hint at most in the writer: a few suffice.
constexpr size_t kQueued = 8;

SRWLOCK lock = SRWLOCK_INIT;
CONDITION_VARIABLE handedOver = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE written = CONDITION_VARIABLE_INIT;
Job queue[kQueued];
size_t first = 0, queued = 0;
enum class Helper { kNotStarted, kRunning, kNone };
Helper writer = Helper::kNotStarted;

// The flush handed over or under way (no ticket: none), and its helper.
struct Flush {
  FileHandle file;
  WriteTicket* ticket = nullptr;
};
Flush flushing;
CONDITION_VARIABLE flushAsked = CONDITION_VARIABLE_INIT;
Helper flusher = Helper::kNotStarted;

// Woken, or spuriously: the caller looks again.
void Wait(CONDITION_VARIABLE& c) { (void)SleepConditionVariableSRW(&c, &lock, INFINITE, 0); }

// The whole block, or the error that stopped it.
int WriteWhole(const FileHandle& h, const char* data, size_t size) {
  while (size > 0) {
    size_t n = 0;
    int rc = WriteHandleOnce(h, data, size, n);
    if (rc == kCallInterrupted) continue;
    if (rc != 0) return rc;
    data += n;
    size -= n;
  }
  return 0;
}

Helper StartHelper(LPTHREAD_START_ROUTINE run) {
  HANDLE thread = CreateThread(nullptr, 0, run, nullptr, 0, nullptr);
  if (thread == nullptr) return Helper::kNone;
  (void)CloseHandle(thread);  // never waited for: the process's end takes it
  return Helper::kRunning;
}

DWORD WINAPI FlushFiles(void*) {
  AcquireSRWLockExclusive(&lock);
  for (;;) {
    while (flushing.ticket == nullptr) Wait(flushAsked);
    const Flush job = flushing;
    ReleaseSRWLockExclusive(&lock);
    const int rc = SyncHandle(job.file);
    AcquireSRWLockExclusive(&lock);
    if (rc != 0 && job.ticket->result == 0) job.ticket->result = rc;
    job.ticket->pending = false;
    flushing = Flush{};
    WakeAllConditionVariable(&written);
  }
}

// Called by the writer, the lock held: the file's flush starts, unless a
// flush is under way (what it does not take, the next one or the closing
// flush does) or no flusher can be had.
void AskFlush(const FileHandle& file, WriteTicket* ticket) {
  if (flushing.ticket != nullptr) return;
  if (flusher == Helper::kNotStarted) flusher = StartHelper(FlushFiles);
  if (flusher != Helper::kRunning) return;
  flushing = Flush{file, ticket};
  ticket->pending = true;
  WakeConditionVariable(&flushAsked);
}

DWORD WINAPI WriteBlocks(void*) {
  AcquireSRWLockExclusive(&lock);
  for (;;) {
    while (queued == 0) Wait(handedOver);
    Job job = queue[first];
    ReleaseSRWLockExclusive(&lock);
    int rc = 0;
    if (job.data == nullptr) {
      ForgetCachedPages(job.file, job.forgetFrom, job.forgetSize);
    } else {
      rc = WriteWhole(job.file, job.data, job.size);
      if (rc == 0 && job.writeBack) StartWriteBack(job.file);
    }
    AcquireSRWLockExclusive(&lock);
    if (rc == 0 && job.flush != nullptr) AskFlush(job.file, job.flush);
    job.ticket->result = rc;
    job.ticket->pending = false;
    first = (first + 1) % kQueued;
    --queued;
    WakeAllConditionVariable(&written);
  }
}

// Started at the first block.
bool WriterRuns() {
  if (writer == Helper::kNotStarted) writer = StartHelper(WriteBlocks);
  return writer == Helper::kRunning;
}

void HandOver(const Job& job) {
  AcquireSRWLockExclusive(&lock);
  while (queued == kQueued) Wait(written);
  queue[(first + queued) % kQueued] = job;
  ++queued;
  job.ticket->pending = true;
  WakeConditionVariable(&handedOver);
  ReleaseSRWLockExclusive(&lock);
}

}  // namespace

bool WriteBehind(const FileHandle& h, const char* data, size_t size, bool writeBack, WriteTicket* flush,
                 WriteTicket& ticket) {
  if (!WriterRuns()) return false;
  ticket.result = 0;
  HandOver(Job{h, data, size, writeBack, &ticket, flush, 0, 0});
  return true;
}

bool ForgetBehind(const FileHandle& h, uint64_t offset, uint64_t size, WriteTicket& ticket) {
  if (!WriterRuns()) return false;
  ticket.result = 0;
  HandOver(Job{h, nullptr, 0, false, &ticket, nullptr, offset, size});
  return true;
}

void AwaitTicket(WriteTicket& ticket) {
  if (writer != Helper::kRunning) return;
  AcquireSRWLockExclusive(&lock);
  while (ticket.pending) Wait(written);
  ReleaseSRWLockExclusive(&lock);
}

}  // namespace filsift
