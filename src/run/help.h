// The syntax help and the exit-code page.
#pragma once

namespace filsift {

[[noreturn]] void ShowHelp(int code);

}  // namespace filsift
