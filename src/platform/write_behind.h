// Writing behind the program: a block handed over is written by a helper,
// in the order the blocks were handed over, while the program goes on
// scanning the next lines; the block's result is had when it is waited for.
// Where there is no helper (a platform without one, a helper that could not
// be started), the block is written at once and the wait gives its result.
// The same helper passes on a file's hints that pages read may go.
// Only the file layer uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/textfile.h"

namespace filsift {

// Hands over `size` bytes at `data`, to be written to `h` after every block
// handed over before, and, when `writeBack`, the file's early write-back
// started after it. The bytes and the handle must stay as they are until
// WaitForWrite has taken the ticket.
// With `flush`, the file is then flushed to stable storage by a second
// helper, while the blocks after it are written, unless a flush is under
// way already; the handle must stay open, and `flush` where it is, until
// WaitForWrite has taken it. Where there is no helper nothing is flushed.
void WriteBehind(const FileHandle& h, const char* data, size_t size, bool writeBack, WriteTicket* flush,
                 WriteTicket& ticket);
// Hands over the hint that the file's cached pages in [offset, offset +
// size) will not be read again (ForgetCachedPages), given after every block
// handed over before. Where there is no helper the hint is not given: at
// once it would cost the pass what it saves the end. The handle must stay
// open until WaitForWrite has taken the ticket.
void ForgetBehind(const FileHandle& h, uint64_t offset, uint64_t size, WriteTicket& ticket);
// Waits until the ticket's block is written, or its file's flush is over
// (at once when none is pending), and gives its result: 0 or a run-time
// error number, once (for a flush, the first failure since it was last
// taken).
int WaitForWrite(WriteTicket& ticket);

}  // namespace filsift
