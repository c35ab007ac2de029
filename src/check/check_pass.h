// The check pass: splits the input list between the output file and the
// temporary file, then puts the temporary file in place of the input list.
#pragma once

namespace filsift {

[[noreturn]] void RunCheckPass();

}  // namespace filsift
