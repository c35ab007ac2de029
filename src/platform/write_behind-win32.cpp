// Windows: no writer behind the program yet; a block is written at once.
#include "platform/write_behind.h"

#include "platform/file_handle.h"

namespace filsift {

// Nor a flush behind it: the closing flush makes all of it durable.
void WriteBehind(const FileHandle& h, const char* data, size_t size, bool writeBack, WriteTicket*,
                 WriteTicket& ticket) {
  ticket.pending = false;
  ticket.result = WriteHandle(h, data, size, nullptr);
  if (ticket.result == 0 && writeBack) StartWriteBack(h);
}

// Without a helper the hint is not given.
void ForgetBehind(const FileHandle&, uint64_t, uint64_t, WriteTicket& ticket) {
  ticket.pending = false;
  ticket.result = 0;
}

int WaitForWrite(WriteTicket& ticket) {
  const int rc = ticket.result;
  ticket.result = 0;
  return rc;
}

}  // namespace filsift
