// Running the operator's batch file on one described entry.
#pragma once

#include <string>

#include "core/pass_context.h"
#include "files/textfile.h"

namespace filsift {

// The file name of an entry: the first 12 bytes of its head line less
// trailing spaces.
std::string EntryFileName(const ListLine& head);

void RunBatch(PassContext& ctx);

}  // namespace filsift
