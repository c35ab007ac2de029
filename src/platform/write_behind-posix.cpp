// The helper that writes blocks while the pass goes on: one thread for
// every file, so that the blocks reach the system in the order they were
// handed over; and the
// flusher beside it, which makes what was written durable while the next
// blocks are written. Neither takes a signal (all are blocked in them): a
// break is the program's to act on, between whole lines.
#include "platform/write_behind.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/posix_internal.h"
#include "platform/file_calls.h"

namespace filsift {
namespace {

// A block to write, or (no data) a range whose cached pages may go.
struct Job {
  int fd = -1;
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

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t handedOver = PTHREAD_COND_INITIALIZER;
pthread_cond_t written = PTHREAD_COND_INITIALIZER;
Job queue[kQueued];
size_t first = 0, queued = 0;
enum class Helper { kNotStarted, kRunning, kNone };
Helper writer = Helper::kNotStarted;

// The flush handed over or under way (no ticket: none), and its helper.
struct Flush {
  int fd = -1;
  WriteTicket* ticket = nullptr;
};
Flush flushing;
pthread_cond_t flushAsked = PTHREAD_COND_INITIALIZER;
Helper flusher = Helper::kNotStarted;

// The whole block, or the error that stopped it. No EINTR reaches a thread
// that takes no signal; it is retried all the same.
int WriteWhole(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RunErrorFromErrno(errno, true);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// A helper thread, started with every signal blocked, so that it begins
// with all of them blocked.
Helper StartHelper(void* (*run)(void*)) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  started = started && pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
            pthread_create(&thread, &attr, run, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started ? Helper::kRunning : Helper::kNone;
}

void* FlushFiles(void*) {
  pthread_mutex_lock(&lock);
  for (;;) {
    while (flushing.ticket == nullptr) pthread_cond_wait(&flushAsked, &lock);
    const Flush job = flushing;
    pthread_mutex_unlock(&lock);
    FileHandle h;
    FileHandleAccess::Set(h, job.fd);
    const int rc = SyncHandle(h);
    pthread_mutex_lock(&lock);
    if (rc != 0 && job.ticket->result == 0) job.ticket->result = rc;
    job.ticket->pending = false;
    flushing = Flush{};
    pthread_cond_broadcast(&written);
  }
}

// Called by the writer, the lock held: the file's flush starts, unless a
// flush is under way (what it does not take, the next one or the closing
// flush does) or no flusher can be had.
void AskFlush(int fd, WriteTicket* ticket) {
  if (flushing.ticket != nullptr) return;
  if (flusher == Helper::kNotStarted) flusher = StartHelper(FlushFiles);
  if (flusher != Helper::kRunning) return;
  flushing = Flush{fd, ticket};
  ticket->pending = true;
  pthread_cond_signal(&flushAsked);
}

void* WriteBlocks(void*) {
  pthread_mutex_lock(&lock);
  for (;;) {
    while (queued == 0) pthread_cond_wait(&handedOver, &lock);
    Job job = queue[first];
    pthread_mutex_unlock(&lock);
    FileHandle h;
    FileHandleAccess::Set(h, job.fd);
    int rc = 0;
    if (job.data == nullptr) {
      ForgetCachedPages(h, job.forgetFrom, job.forgetSize);
    } else {
      rc = WriteWhole(job.fd, job.data, job.size);
      if (rc == 0 && job.writeBack) StartWriteBack(h);
    }
    pthread_mutex_lock(&lock);
    if (rc == 0 && job.flush != nullptr) AskFlush(job.fd, job.flush);
    job.ticket->result = rc;
    job.ticket->pending = false;
    first = (first + 1) % kQueued;
    --queued;
    pthread_cond_broadcast(&written);
  }
}

// Started at the first block.
bool WriterRuns() {
  if (writer == Helper::kNotStarted) writer = StartHelper(WriteBlocks);
  return writer == Helper::kRunning;
}

void HandOver(const Job& job) {
  pthread_mutex_lock(&lock);
  while (queued == kQueued) pthread_cond_wait(&written, &lock);
  queue[(first + queued) % kQueued] = job;
  ++queued;
  job.ticket->pending = true;
  pthread_cond_signal(&handedOver);
  pthread_mutex_unlock(&lock);
}

}  // namespace

bool WriteBehind(const FileHandle& h, const char* data, size_t size, bool writeBack, WriteTicket* flush,
                 WriteTicket& ticket) {
  if (!WriterRuns()) return false;
  ticket.result = 0;
  HandOver(Job{static_cast<int>(FileHandleAccess::Get(h)), data, size, writeBack, &ticket, flush, 0, 0});
  return true;
}

bool ForgetBehind(const FileHandle& h, uint64_t offset, uint64_t size, WriteTicket& ticket) {
  if (!WriterRuns()) return false;
  ticket.result = 0;
  HandOver(Job{static_cast<int>(FileHandleAccess::Get(h)), nullptr, 0, false, &ticket, nullptr, offset, size});
  return true;
}

void AwaitTicket(WriteTicket& ticket) {
  if (writer != Helper::kRunning) return;
  pthread_mutex_lock(&lock);
  while (ticket.pending) pthread_cond_wait(&written, &lock);
  pthread_mutex_unlock(&lock);
}

}  // namespace filsift
