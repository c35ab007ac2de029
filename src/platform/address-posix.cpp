// The program image's place in memory.
#include "platform/address.h"

#include <cstdint>
#include <dlfcn.h>

// The image's first byte, its ELF header, which the ELF linkers define. The
// loader's own answer (dladdr) knows nothing of a statically linked program.
extern "C" const char __ehdr_start[] __attribute__((weak, visibility("hidden")));

namespace filsift {

uintptr_t ProgramImageBase(const void* codeAddress) {
  uintptr_t base = reinterpret_cast<uintptr_t>(__ehdr_start);
  Dl_info info;
  if (base == 0 && dladdr(codeAddress, &info) != 0 && info.dli_fbase != nullptr)
    base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  return base;
}

}  // namespace filsift
