// The program image's place in memory.
#include "platform/win32_internal.h"

#include "platform/address.h"

namespace filsift {

uintptr_t ProgramImageBase(const void*) { return reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)); }

}  // namespace filsift
