// Windows: no helper yet. Every block is written by the file layer at once,
// no hint is given, and the closing flush makes all of it durable.
#include "platform/write_behind.h"

namespace filsift {

bool WriteBehind(const FileHandle&, const char*, size_t, bool, WriteTicket*, WriteTicket&) { return false; }

bool ForgetBehind(const FileHandle&, uint64_t, uint64_t, WriteTicket&) { return false; }

void AwaitTicket(WriteTicket&) {}

}  // namespace filsift
