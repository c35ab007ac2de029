// The place of a run-time error, printed as two groups of four hexadecimal
// digits: the call site's offset in the program image, high and low 16 bits.
#pragma once

#include <cstdint>

namespace filsift {

struct ProgramAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

ProgramAddress AddressInProgram(const void* codeAddress);

}  // namespace filsift
