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

// The list's lock, and a rename of the list that another program's open
// file refuses, are asked for this many times, this far apart (about three
// seconds in all), before the run gives up: it never waits without end.
inline constexpr int kLockTries = 10;
inline constexpr unsigned kLockPauseMs = 300;

// The file system a failing write would have filled, found once per file
// (`mountPoint` keeps it), becomes the drive the report names.
void SetErrorDrive(const std::string& name, std::string& mountPoint);

// The output name still names the file the entries were written to (it was
// not moved away or deleted while the run went on).
bool OutputStands();

}  // namespace filsift
