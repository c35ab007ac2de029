// Writing while the pass goes on: a block handed over is written by a helper
// thread, in the order the blocks were handed over, while the program goes
// on scanning the next lines; the block's result is had when it is waited
// for. The same helper passes on a file's hints that pages read may go,
// and a second one flushes a file to stable storage while the next blocks
// are written. Where there is no helper (a system without one here, or one
// that could not be started) nothing is handed over: the caller writes the
// block itself. Only the file layer uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"

namespace filsift {

// A block or hint handed to the helper, not yet waited for, and what its
// write came to.
struct WriteTicket {
  bool pending = false;
  int result = 0;
};

// Hands over `size` bytes at `data`, to be written to `h` after every block
// handed over before, and, when `writeBack`, the file's early write-back
// started after it. The bytes and the handle must stay as they are until
// the ticket is no longer pending (AwaitTicket). With `flush`, the file is
// then flushed to stable storage by the second helper, while the blocks
// after it are written, unless a flush is under way already; the handle
// must stay open, and `flush` where it is, until it is no longer pending.
// False when there is no helper: nothing was handed over.
bool WriteBehind(const FileHandle& h, const char* data, size_t size, bool writeBack, WriteTicket* flush,
                 WriteTicket& ticket);
// Hands over the hint that the file's cached pages in [offset, offset +
// size) will not be read again (ForgetCachedPages), given after every block
// handed over before. The handle must stay open until the ticket is no
// longer pending. False when there is no helper: the hint is not given (at
// once it would cost the pass what it saves the end).
bool ForgetBehind(const FileHandle& h, uint64_t offset, uint64_t size, WriteTicket& ticket);
// Waits until the ticket is no longer pending: its block is written, its
// hint given or its file's flush over. At once when nothing is pending.
void AwaitTicket(WriteTicket& ticket);

}  // namespace filsift
