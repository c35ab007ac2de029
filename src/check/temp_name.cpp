/*
 * Turns a 32-bit generator state into a file name and steps that state modulo 2^32.
 */
#include "check/temp_name.h"

#include "util/text.h"

namespace filsift {

uint32_t AdvanceTempSeed(uint32_t seed) { return seed * 134775813u + 1u; }

std::string TempNameFor(const std::string& dir, uint32_t seed) {
  // The 64-bit product keeps n below 1000000: state 0x80000000 gives 500000.
  uint32_t n = static_cast<uint32_t>((static_cast<uint64_t>(seed) * 1000000u) >> 32);
  return dir + "TF" + PadLeft(IntToText(n), 6, '0') + ".{$}";
}

}  // namespace filsift
