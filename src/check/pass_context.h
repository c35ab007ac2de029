// The working state of one check pass and the operations on the file list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/textfile.h"

namespace filsift {

inline constexpr const char* kNoEntriesNotice =
    "There were no file names with descriptions in the input file.";

struct PassContext {
  ListLine CurrentLine;
  std::string InterpreterPath;
  bool KeepGoing = true;
  bool BatchFailed = false;
  bool BatchOn = false;
  unsigned PhraseLen = 0;
  uint64_t EntryCount = 0;
  uint64_t NoDescCount = 0;
  uint64_t DescCount = 0;
};

enum ClassifyMode { ContinuationTest = 0, MissingDescTest = 1 };

// The line tests on CurrentLine, with the run's phrase and column.
bool ClassifyLine(const PassContext& ctx, ClassifyMode mode);
// The same tests with the phrase and column given (the pure core).
bool ClassifyListLine(const ListLine& line, ClassifyMode mode,
                      const std::string& phrase, int column);

// Copies the entry whose head line is CurrentLine from `source` to `dest`;
// leaves the next head line in CurrentLine or clears KeepGoing.
void CopyEntry(PassContext& ctx, TextFile& dest, TextFile& source);

// A file's full path as messages show it: in double quotes.
std::string Quoted(const std::string& name);

// File access checks: probe, create, and refuse.
bool VerifyFile(const std::string& name, const std::string& kind, int& code,
                bool& readOnly);
void RewriteChecked(TextFile& f, const std::string& name, const std::string& kind);
// Reports a failed creation with its message and ends the run with the code.
[[noreturn]] void CreateFailed(int code, const std::string& name, const std::string& kind);
[[noreturn]] void RejectReadOnly(const std::string& kind, const std::string& name);

[[noreturn]] void RunCheckPass();

}  // namespace filsift
