// Running the operator's batch file on one described entry.
#pragma once

#include <string>

#include "core/pass_context.h"
#include "files/textfile.h"

namespace filsift {

// The file name of an entry: the first 12 bytes of its head line less
// trailing spaces.
std::string EntryFileName(const ListLine& head);

// Runs the batch file `batch` through the command interpreter `interpreter`
// with the file name `name` as its argument (StartBatchFile), and waits for
// its end. 0 when it was started, else the DOS error code of the refused
// start or kNameRefused; `resultWord` is 0 when it exited with 0, non-zero
// when it exited otherwise or was killed.
//
// When a break signal arrives while the child runs, the child is passed the
// break and, when it does not end within five seconds, killed; the call
// returns after the child has ended.
int RunBatchFile(const std::string& interpreter, const std::string& batch, const std::string& name,
                 int& resultWord);

void RunBatch(PassContext& ctx);

}  // namespace filsift
