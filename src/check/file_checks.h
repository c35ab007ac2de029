// File access checks: probe, create, and refuse, with one message line per
// failure.
#pragma once

#include <string>

#include "files/textfile.h"

namespace filsift {

bool VerifyFile(const std::string& name, const std::string& kind, int& code,
                bool& readOnly);
void RewriteChecked(TextFile& f, const std::string& name, const std::string& kind);
// Reports a failed creation with its message and ends the run with the code.
[[noreturn]] void CreateFailed(int code, const std::string& name, const std::string& kind);
[[noreturn]] void RejectReadOnly(const std::string& kind, const std::string& name);

}  // namespace filsift
