// The system's handle of an open file. Only the platform layer opens, uses
// and reads it (platform/file_calls.h); to the rest of the program it is
// opaque.
#pragma once

#include <cstdint>

namespace filsift {

class FileHandle {
 public:
  bool IsOpen() const { return value_ != kNone; }

 private:
  friend struct FileHandleAccess;  // the platform layer's own
  static constexpr intptr_t kNone = -1;
  intptr_t value_ = kNone;
};

}  // namespace filsift
