// The place of a run-time error, as an offset in the program image.
#include "platform/address.h"

#include <cstdint>
#include <dlfcn.h>

namespace filsift {

ProgramAddress AddressInProgram(const void* codeAddress) {
  uintptr_t base = 0;
  Dl_info info;
  if (dladdr(codeAddress, &info) != 0 && info.dli_fbase != nullptr)
    base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  uintptr_t offset = reinterpret_cast<uintptr_t>(codeAddress) - base;
  ProgramAddress a;
  a.segment = static_cast<uint16_t>((offset >> 16) & 0xFFFF);
  a.offset = static_cast<uint16_t>(offset & 0xFFFF);
  return a;
}

}  // namespace filsift
