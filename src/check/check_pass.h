// The check pass: splits the input list between the output file and the
// temporary file, then puts the temporary file in place of the input list.
#pragma once

namespace filsift {

inline constexpr const char* kNoEntriesNotice =
    "There were no file names with descriptions in the input file.";

[[noreturn]] void RunCheckPass();

}  // namespace filsift
