// The temporary file's names: a generator state gives a name, and the next
// state the next name to try.
#pragma once

#include <cstdint>
#include <string>

namespace filsift {

// The temporary file's name for a generator state: dir (ending in "/") + "TF"
// + six digits + ".{$}".
std::string TempNameFor(const std::string& dir, uint32_t seed);
uint32_t AdvanceTempSeed(uint32_t seed);

}  // namespace filsift
