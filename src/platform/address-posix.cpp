// The place of a run-time error, as an offset in the program image.
#include "platform/address.h"

#include <cstdint>
#include <dlfcn.h>

// The image's first byte, its ELF header, which the ELF linkers define. The
// loader's own answer (dladdr) knows nothing of a statically linked program.
extern "C" const char __ehdr_start[] __attribute__((weak, visibility("hidden")));

namespace filsift {

ProgramAddress AddressInProgram(const void* codeAddress) {
  uintptr_t base = reinterpret_cast<uintptr_t>(__ehdr_start);
  Dl_info info;
  if (base == 0 && dladdr(codeAddress, &info) != 0 && info.dli_fbase != nullptr)
    base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  uintptr_t offset = reinterpret_cast<uintptr_t>(codeAddress) - base;
  ProgramAddress a;
  a.segment = static_cast<uint16_t>((offset >> 16) & 0xFFFF);
  a.offset = static_cast<uint16_t>(offset & 0xFFFF);
  return a;
}

}  // namespace filsift
