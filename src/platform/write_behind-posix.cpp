// The writer behind the program: one thread for every file, so that the
// blocks reach the system in the order they were handed over. It takes no
// signal (all are blocked in it): a break is the program's to act on,
// between whole lines.
#include "platform/write_behind.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/file_handle.h"

namespace filsift {
namespace {

// A block to write, or (no data) a range whose cached pages may go.
struct Job {
  int fd = -1;
  const char* data = nullptr;
  size_t size = 0;
  bool writeBack = false;
  WriteTicket* ticket = nullptr;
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
enum class Writer { kNotStarted, kRunning, kNone } writer = Writer::kNotStarted;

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
    job.ticket->result = rc;
    job.ticket->pending = false;
    first = (first + 1) % kQueued;
    --queued;
    pthread_cond_broadcast(&written);
  }
}

// A child made by fork() has no writer: its first block starts one of its
// own. What the parent's writer had in hand is the parent's to finish.
void ForgetWriter() {
  for (size_t i = 0; i < queued; ++i) queue[(first + i) % kQueued].ticket->pending = false;
  first = 0;
  queued = 0;
  lock = PTHREAD_MUTEX_INITIALIZER;
  handedOver = PTHREAD_COND_INITIALIZER;
  written = PTHREAD_COND_INITIALIZER;
  writer = Writer::kNotStarted;
}

// Started at the first block; every signal blocked while it starts, so that
// the thread begins with all of them blocked.
bool WriterRuns() {
  if (writer == Writer::kNotStarted) {
    static bool forkHandled = false;
    if (!forkHandled) forkHandled = pthread_atfork(nullptr, nullptr, ForgetWriter) == 0;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_t thread;
    bool started = pthread_attr_init(&attr) == 0;
    started = started && pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_create(&thread, &attr, WriteBlocks, nullptr) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    writer = started && forkHandled ? Writer::kRunning : Writer::kNone;
  }
  return writer == Writer::kRunning;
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

void WriteBehind(const FileHandle& h, const char* data, size_t size, bool writeBack, WriteTicket& ticket) {
  ticket.result = 0;
  const int fd = static_cast<int>(FileHandleAccess::Get(h));
  if (!WriterRuns()) {
    // No helper: written at once.
    ticket.result = WriteWhole(fd, data, size);
    if (ticket.result == 0 && writeBack) StartWriteBack(h);
    return;
  }
  HandOver(Job{fd, data, size, writeBack, &ticket, 0, 0});
}

void ForgetBehind(const FileHandle& h, uint64_t offset, uint64_t size, WriteTicket& ticket) {
  ticket.result = 0;
  if (!WriterRuns()) return;
  HandOver(Job{static_cast<int>(FileHandleAccess::Get(h)), nullptr, 0, false, &ticket, offset, size});
}

int WaitForWrite(WriteTicket& ticket) {
  if (writer == Writer::kRunning) {
    pthread_mutex_lock(&lock);
    while (ticket.pending) pthread_cond_wait(&written, &lock);
    pthread_mutex_unlock(&lock);
  }
  const int rc = ticket.result;
  ticket.result = 0;
  return rc;
}

}  // namespace filsift
