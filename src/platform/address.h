// Where the program image lies in memory, so that a code address can be
// told as an offset into it (the place of a run-time error).
#pragma once

#include <cstdint>

namespace filsift {

// The address of the first byte of the program image that holds
// `codeAddress`.
uintptr_t ProgramImageBase(const void* codeAddress);

}  // namespace filsift
