// The working state of one check pass, shared by the pass, its entry
// copying and the batch runner.
#pragma once

#include <cstdint>
#include <string>

#include "files/textfile.h"

namespace filsift {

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
  // Asked where the copying reaches the end of the list: true when the
  // pass is to read on, for text that reached the list meanwhile. None:
  // the end is the end.
  bool (*ReadOnAtEnd)(PassContext& ctx) = nullptr;
  int EndLooks = 0;  // times ReadOnAtEnd was asked
};

}  // namespace filsift
