// The line tests and the copying of whole entries.
#pragma once

#include <string>

#include "core/pass_context.h"
#include "files/textfile.h"

namespace filsift {

// The line a list with no described entry becomes: no entry itself, and
// passed over at the list's head where entries follow it.
inline constexpr const char* kNoEntriesNotice =
    "There were no file names with descriptions in the input file.";

enum ClassifyMode { ContinuationTest = 0, MissingDescTest = 1 };

// The line tests on CurrentLine, with the run's phrase and column.
bool ClassifyLine(const PassContext& ctx, ClassifyMode mode);
// The same tests with the phrase and column given (the pure core).
bool ClassifyListLine(const ListLine& line, ClassifyMode mode,
                      const std::string& phrase, int column);

// Copies the entry whose head line is CurrentLine from `source` to `dest`;
// leaves the next head line in CurrentLine or clears KeepGoing.
void CopyEntry(PassContext& ctx, TextFile& dest, TextFile& source);

}  // namespace filsift
