// The cursor's shape: hidden while the program draws, shown again after.
#include "console/console.h"
#include "console/device.h"

namespace filsift {
namespace {

bool Live() { return Device().present(); }

void SendCursorShape(const char* sequence) {
  if (Live() && Device().cursorControl()) Device().write(sequence);
}

// Through the console's own cursor where it has one (its shape found at
// start is then restored); else with the terminal's sequences.
bool SetCursorLook(CursorLook look) {
  ConsoleDevice& dev = Device();
  return Live() && dev.setCursor != nullptr && dev.setCursor(look);
}

}  // namespace

void CursorHide() {
  if (!SetCursorLook(CursorLook::kHidden)) SendCursorShape("\x1b[?25l");
}

void CursorShow() {
  if (!SetCursorLook(CursorLook::kNormal)) SendCursorShape("\x1b[?25h");
}

// The shape found at start cannot be read from a terminal; it is shown.
void CursorRestore() {
  if (!SetCursorLook(CursorLook::kAsFound)) SendCursorShape("\x1b[?25h");
}

}  // namespace filsift
