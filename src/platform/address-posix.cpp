// The program image's place in memory.
#include "platform/address.h"

#include <cstdint>
#include <dlfcn.h>

#include "platform/posix_internal.h"

// The image's first byte, its ELF header, which the ELF linkers define. The
// loader's own answer (dladdr) knows nothing of a statically linked program.
// Other linkers (Mach-O) have no such name, and the portable build, which is
// never linked statically, asks the loader alone.
#if defined(__ELF__) && FILSIFT_SYSTEM_CALLS
#define FILSIFT_IMAGE_HEADER 1
extern "C" const char __ehdr_start[] __attribute__((weak, visibility("hidden")));
#else
#define FILSIFT_IMAGE_HEADER 0
#endif

namespace filsift {

uintptr_t ProgramImageBase(const void* codeAddress) {
#if FILSIFT_IMAGE_HEADER
  uintptr_t base = reinterpret_cast<uintptr_t>(__ehdr_start);
#else
  uintptr_t base = 0;
#endif
  Dl_info info;
  if (base == 0 && dladdr(codeAddress, &info) != 0 && info.dli_fbase != nullptr)
    base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  return base;
}

}  // namespace filsift
