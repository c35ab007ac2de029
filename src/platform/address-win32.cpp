// The place of a run-time error, as an offset in the program image.
#include "platform/win32_internal.h"

#include "platform/address.h"

namespace filsift {

ProgramAddress AddressInProgram(const void* codeAddress) {
  uintptr_t base = reinterpret_cast<uintptr_t>(::GetModuleHandleA(nullptr));
  uintptr_t offset = reinterpret_cast<uintptr_t>(codeAddress) - base;
  ProgramAddress a;
  a.segment = static_cast<uint16_t>((offset >> 16) & 0xFFFF);
  a.offset = static_cast<uint16_t>(offset & 0xFFFF);
  return a;
}

}  // namespace filsift
